// The field and its manager.
