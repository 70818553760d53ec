// The scenario script engine.
