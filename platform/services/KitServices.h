// The small kit services the file access builds on: tracked memory, one lock
// type, sleeping, the error log, and the handle table.
#pragma once

#include <cstddef>
#include <mutex>

// Memory blocks whose live count can be checked (tests look for leaks with it).
// Null when the block cannot be had.
void* AllocateTracked(std::size_t size);
void FreeTracked(void* block);
std::size_t TrackedBlockCount();

// A recursive lock (a critical section).
struct KitLock {
  std::recursive_mutex mutex;
};
void InitLock(KitLock* lock);
void AcquireLock(KitLock* lock);
void ReleaseLock(KitLock* lock);
void DeleteLock(KitLock* lock);

// Sleeps the calling thread (0 yields).
void SleepMs(int milliseconds);

// The kit's error log. The program disables it, so this writes nowhere.
void WriteErrorLog(const char* text);

// The handle table. Each handle type has records of a fixed size, zeroed when
// the handle is made, and a callback that the table calls when a handle is
// discarded. Handle values are positive and carry their type; a value comes
// back only after 16 million later handles of the same type.
using HandleCloseCallback = void (*)(void* record);
// 0, or -1 when the type is already registered or the arguments are bad.
int RegisterHandleType(int type, std::size_t recordSize, int maxCount, HandleCloseCallback onClose, const char* name);
bool HandleTypeRegistered(int type);
// A new handle of the type, or -1 (type not registered, limit reached, no memory).
int AllocateHandle(int type);
// The record behind a live handle of the type, else null.
void* HandleRecord(int type, int handle);
// Calls the close callback and forgets the handle: 0, or -1 when it is not live.
int DiscardHandle(int type, int handle);
// Discards every live handle of the type.
void DiscardAllHandles(int type);
int LiveHandleCount(int type);
// Asynchronous loading is never enabled here: 0.
int AsyncLoadEnabled();
