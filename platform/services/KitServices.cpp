/*
 * Holds counted memory blocks, a recursive lock wrapper, sleeping, a silent error log and a table
 * of numbered handles grouped by type. A type is registered once with its record size, limit and
 * close callback; AllocateHandle then makes zeroed records found by HandleRecord, and
 * DiscardHandle removes them, calling the callback before freeing. All handle state lives in one
 * process-wide map of types.
 */
#include "platform/services/KitServices.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace {
std::atomic<std::size_t> trackedBlocks{0};
}

void* AllocateTracked(std::size_t size) {
  // A zero size asks for one byte, so the block is still non-null, counted and later freed.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p) ++trackedBlocks;
  return p;
}

void FreeTracked(void* block) {
  // Null is ignored, so it never lowers the count.
  if (!block) return;
  std::free(block);
  --trackedBlocks;
}

std::size_t TrackedBlockCount() { return trackedBlocks.load(); }

// Init and Delete do nothing because the recursive_mutex sets itself up and tears itself down; the
// same thread may acquire it again.
void InitLock(KitLock*) {}
void AcquireLock(KitLock* lock) { lock->mutex.lock(); }
void ReleaseLock(KitLock* lock) { lock->mutex.unlock(); }
void DeleteLock(KitLock*) {}

void SleepMs(int milliseconds) {
  if (milliseconds <= 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void WriteErrorLog(const char*) {}

namespace {

struct HandleType {
  std::size_t recordSize = 0;
  int maxCount = 0;
  HandleCloseCallback onClose = nullptr;
  std::string name;
  int nextSerial = 1;
  std::map<int, void*> live;
};

// Never destroyed: handles may still be discarded while the program ends,
// from the destructors of objects that were made before the table (a picture
// still being read closes its file through it).
std::map<int, HandleType>& Types() {
  static auto* types = new std::map<int, HandleType>();
  return *types;
}

// Type in bits 24-30, serial in bits 0-23: always positive, never 0.
constexpr int kSerialBits = 24;
constexpr int kSerialMask = (1 << kSerialBits) - 1;

}  // namespace

int RegisterHandleType(int type, std::size_t recordSize, int maxCount, HandleCloseCallback onClose, const char* name) {
  // Types are limited to 1..127 so that type << 24 stays a positive int: 127 << 24 is 2130706432.
  if (type <= 0 || type > 127 || maxCount <= 0 || Types().count(type)) return -1;
  HandleType& t = Types()[type];
  t.recordSize = recordSize;
  t.maxCount = maxCount;
  t.onClose = onClose;
  t.name = name ? name : "";
  return 0;
}

bool HandleTypeRegistered(int type) { return Types().count(type) != 0; }

int AllocateHandle(int type) {
  auto it = Types().find(type);
  if (it == Types().end()) return -1;
  HandleType& t = it->second;
  if (static_cast<int>(t.live.size()) >= t.maxCount) return -1;
  int handle;
  // The serial wraps from 0xFFFFFF to 1, skipping 0, and serials still live are skipped; type 3
  // with serial 5 gives 0x03000005.
  do {
    handle = (type << kSerialBits) | t.nextSerial;
    t.nextSerial = t.nextSerial == kSerialMask ? 1 : t.nextSerial + 1;
  } while (t.live.count(handle));
  void* record = std::calloc(1, t.recordSize == 0 ? 1 : t.recordSize);
  if (!record) return -1;
  t.live[handle] = record;
  return handle;
}

void* HandleRecord(int type, int handle) {
  auto it = Types().find(type);
  if (it == Types().end()) return nullptr;
  auto h = it->second.live.find(handle);
  return h == it->second.live.end() ? nullptr : h->second;
}

int DiscardHandle(int type, int handle) {
  auto it = Types().find(type);
  if (it == Types().end()) return -1;
  auto h = it->second.live.find(handle);
  if (h == it->second.live.end()) return -1;
  void* record = h->second;
  // The handle is erased before the callback runs, so HandleRecord no longer finds it there; the
  // record is freed only after the callback.
  it->second.live.erase(h);
  if (it->second.onClose) it->second.onClose(record);
  std::free(record);
  return 0;
}

void DiscardAllHandles(int type) {
  auto it = Types().find(type);
  if (it == Types().end()) return;
  while (!it->second.live.empty()) DiscardHandle(type, it->second.live.begin()->first);
}

int LiveHandleCount(int type) {
  auto it = Types().find(type);
  return it == Types().end() ? 0 : static_cast<int>(it->second.live.size());
}

int AsyncLoadEnabled() { return 0; }
