// The ".DXA" archive overlay and reader inside the file access: the overlay's
// table operations, the reader's structures, keys, codecs and streams. The
// program itself calls only fileaccess/ArchiveAccess.h; this header is for the
// file access, its tests and the archive packer of the tests.
//
// Archives are outside input: every offset, count, size and name length read
// from one is checked against the buffer it points into, and a damaged archive
// fails to open (the overlay then reads the disk) or fails the one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fileaccess/ArchiveAccess.h"
#include "fileaccess/FileAccess.h"
#include "platform/services/DiskFile.h"
#include "platform/services/KitServices.h"

// ---------------------------------------------------------------------------
// The overlay: the operations of the file-access table.
int InitArchiveOverlay();
int TerminateArchiveOverlay();
int SetOverlayKey(const char* keyString);
Stream OpenOverlayFile(const char* path, int useCache, int blockRead, int async);
int CloseOverlayFile(Stream stream);
std::int64_t TellOverlayFile(Stream stream);
int SeekOverlayFile(Stream stream, std::int64_t offset, int origin);
std::uint64_t ReadOverlayFile(void* buffer, std::uint64_t size, std::uint64_t count, Stream stream);
int OverlayFileAtEnd(Stream stream);
int OverlayFileIsIdle(Stream stream);
int OverlayFileFromArchive(Stream stream);
int ChangeOverlayDir(const char* path);
int GetOverlayDir(std::string* out);
int GetOverlayDirSized(char* buffer, std::size_t size);
int FindFirstOverlay(const char* pattern, FileFindInfo* info);
int FindNextOverlay(int find, FileFindInfo* info);
int CloseOverlayFind(int find);

// The archive candidates of an absolute path, shallowest first: its directory
// prefixes followed by ".DXA" (the file name itself is never a candidate).
std::vector<std::string> ArchiveCandidates(const std::string& fullPath);
// What the overlay holds: one entry per open archive.
struct OverlayArchiveInfo {
  std::string path;  // upper-case candidate path
  int references = 0;
};
std::vector<OverlayArchiveInfo> OverlayArchives();
int OverlayOpenFileCount();
// Releases the archives that no open file uses.
void ReleaseUnusedArchives();
// The size of the file that an open of the path serves, decided as the open
// decides (the archive's file when its stream opens, else the disk's); -1
// when an open would fail. An archived file's size comes from its head: a
// compressed one is not decoded, only its stored bytes checked.
std::int64_t OverlayFileSize(const char* path);

// ---------------------------------------------------------------------------
// Keys.
extern const char defaultArchiveKey[];  // "QMTRWKPV"
using ArchiveKey = std::uint8_t[7];
std::uint32_t ComputeCrc32(const void* bytes, std::size_t length);
void DeriveArchiveKey(const void* bytes, std::size_t length, ArchiveKey key);
void XorWithKey(void* data, std::size_t size, std::int64_t position, const ArchiveKey key);

// ---------------------------------------------------------------------------
// Codecs. Each reads at most streamSize bytes of its stream and writes at most
// outputCapacity bytes; with a null output only the header is read. They
// return the decoded size D recorded in the stream header (0 when the header
// itself is cut short). *complete, when given, tells whether the whole stream
// decoded to exactly D bytes within both buffers; an incomplete decode leaves
// the rest of the output (up to D, within the capacity) zeroed.
std::uint32_t DecodeLz(const void* stream, std::size_t streamSize, void* output, std::size_t outputCapacity,
                       bool* complete = nullptr);
std::uint64_t DecodeHuffman(const void* stream, std::size_t streamSize, void* output, std::size_t outputCapacity,
                            bool* complete = nullptr);
// Whether DecodeLz would decode the stream whole into an output of that
// capacity (what its *complete tells), found without an output: the items'
// lengths and distances are walked and counted, no byte is written.
bool LzStreamComplete(const void* stream, std::size_t streamSize, std::size_t outputCapacity);
// The Huffman decoder picks, once, a build for the processor it runs on;
// the portable one is there for tests to compare on any processor.
std::uint64_t DecodeHuffmanPortable(const void* stream, std::size_t streamSize, void* output,
                                    std::size_t outputCapacity, bool* complete = nullptr);
// Caps the vectors DecodeLz uses at 16, 32 or 64 bytes (by default, the
// widest the CPU has), so that tests run each path the CPU can run. Returns
// the cap before.
int LimitLzVectorBytes(int bytes);

// ---------------------------------------------------------------------------
// The archive file (format version 8).
struct ArchiveHeader {
  std::uint16_t magic = 0;
  std::uint16_t version = 0;
  std::uint32_t tableBlockSize = 0;
  std::uint64_t dataStart = 0;
  std::uint64_t tableStart = 0;
  std::uint64_t fileHeadTableOffset = 0;
  std::uint64_t directoryTableOffset = 0;
  std::uint32_t codePage = 0;
  std::uint32_t flags = 0;
  std::uint8_t headTailKiB = 0;
};
constexpr std::uint32_t ArchiveFlagNoKey = 1;
constexpr std::uint32_t ArchiveFlagPlainTable = 2;
constexpr std::uint64_t ArchiveNone = ~std::uint64_t{0};
constexpr std::uint64_t ArchiveAttributeDirectory = 0x10;

struct ArchiveFileHead {
  std::uint64_t nameOffset = 0;
  std::uint64_t attributes = 0;
  std::uint64_t created = 0, accessed = 0, written = 0;
  std::uint64_t dataAddress = 0;  // a directory: its directory entry's offset
  std::uint64_t size = 0;
  std::uint64_t lzSize = ArchiveNone;
  std::uint64_t huffmanSize = ArchiveNone;
};

struct ArchiveDirectoryEntry {
  std::uint64_t ownHead = 0;
  std::uint64_t parent = ArchiveNone;
  std::uint64_t headCount = 0;
  std::uint64_t firstHead = 0;
};

struct Archive {
  ArchiveHeader header;
  int codePage = 0;
  DiskFile file = nullptr;
  std::int64_t fileSize = 0;
  std::string path;
  std::uint8_t* table = nullptr;  // the decoded table block
  std::uint64_t tableSize = 0;
  std::uint64_t currentDirectory = 0;
  bool noKey = false;
  ArchiveKey key = {};
  char keyString[64] = {};
  int keyLength = 0;
};

struct PackedName {
  std::uint8_t bytes[1024 + 4] = {};
  std::uint16_t parity = 0;
  std::uint16_t units = 0;
};

// keyString null: the default key. 0, or -1 (the archive then holds nothing).
int OpenArchiveFile(Archive& archive, const char* path, const char* keyString);
int ShutDownArchive(Archive& archive);
// Path in the archive's name code page, relative to its root. True when a
// file (not a directory) of that path exists; its head and the offset of the
// directory entry holding it are returned.
bool FindArchiveFile(Archive& archive, std::string_view path, ArchiveFileHead* head, std::uint64_t* directory);
// Packs the first component of text (up to "\", "/" or the end). False when
// it is longer than a packed name holds.
bool PackName(const Archive& archive, std::string_view text, PackedName& out, std::size_t* componentBytes = nullptr);
// The head and directory readers: false when the offset leaves the table.
bool ReadFileHead(const Archive& archive, std::uint64_t offset, ArchiveFileHead& head);
bool ReadDirectoryEntry(const Archive& archive, std::uint64_t offset, ArchiveDirectoryEntry& entry);
// The upper-case name of a head, in the archive's code page (up to its first
// zero unit), or "" when the name entry leaves the table.
std::string ArchiveUpperName(const Archive& archive, const ArchiveFileHead& head);
// True when the folder chain from the directory entry up to the root is whole:
// each folder's parent holds the folder's own head, which points back to it,
// and the walk reaches the root without a cycle.
bool DirectoryChainReachesRoot(const Archive& archive, std::uint64_t directory);
// Finds a file and checks what can be checked before reading it: the folder
// chain, and that its stored bytes lie inside the archive. 0 or -1.
int LocateArchiveFile(Archive& archive, std::string_view path, ArchiveFileHead& head, std::uint64_t& directory);
// Key string for one file: the archive's key string, the file's upper-case
// name, then its directories' names up to the root (at most 2040 bytes).
std::string BuildFileKeyString(const Archive& archive, std::uint64_t directory, const ArchiveFileHead& head);

// ---------------------------------------------------------------------------
// One file inside an open archive.
struct ArchiveStream {
  Archive* archive = nullptr;
  ArchiveFileHead head;
  std::uint8_t* decoded = nullptr;  // compressed files, decoded at open
  DiskFile file = nullptr;          // the stream's own handle on the archive file
  bool noKey = false;
  ArchiveKey key = {};
  bool atEnd = false;
  std::uint64_t position = 0;
  std::uint64_t dataPosition = 0;  // file offset of the stored bytes
};
int OpenArchiveStream(ArchiveStream& stream, Archive& archive, std::string_view path, int async);
// The size that an open of the path would serve (the decoded size from the
// file's head), found as the open finds it but without decoding the file: a
// compressed file's stored bytes are checked to decode whole. -1 when the
// stream would not open.
std::int64_t ArchiveFileServedSize(Archive& archive, std::string_view path);
// Bytes of archived files decoded so far (the decoded size of each compressed
// file decoded), for tests that check what a query or a refusal costs.
std::uint64_t DecodedArchiveBytes();
std::uint64_t ReadArchiveStream(ArchiveStream& stream, void* buffer, std::uint64_t count);
int SeekArchiveStream(ArchiveStream& stream, std::int64_t offset, int origin);
std::int64_t TellArchiveStream(const ArchiveStream& stream);
int ArchiveStreamAtEnd(const ArchiveStream& stream);
int ArchiveStreamIsIdle(const ArchiveStream& stream);
int CloseArchiveStream(ArchiveStream& stream);

// ---------------------------------------------------------------------------
// What the reader's files share: little-endian fields, bounds, limits and
// buffers from the kit's tracked memory.
namespace archive_detail {

inline std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// One load even unoptimised: the codecs read their streams a word at a time.
inline std::uint64_t Le64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// a + b <= limit, without overflow.
inline bool FitsIn(std::uint64_t a, std::uint64_t b, std::uint64_t limit) { return a <= limit && b <= limit - a; }

// Limits that keep a hostile archive from asking for absurd memory.
constexpr std::uint64_t kMaxTableBlock = 256u << 20;
// The largest file the viewer reads of any kind is a sound or a music track
// (512 MiB, what the sound loaders take): a compressed file that decodes to
// more is refused from its head, before any of it is read.
constexpr std::uint64_t kMaxDecodedFile = 512u << 20;
// An LZ item of three bytes yields at most 8195 bytes.
constexpr std::uint64_t kLzMaxRatio = 2732;

struct Tracked {
  std::uint8_t* p = nullptr;
  Tracked() = default;
  explicit Tracked(std::uint64_t size) : p(static_cast<std::uint8_t*>(AllocateTracked(size))) {}
  ~Tracked() { FreeTracked(p); }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  std::uint8_t* release() { return std::exchange(p, nullptr); }
};

// Reads one element of size bytes at the file's position and unscrambles it
// with the key from the given key position (-1: the file position).
bool ReadAndUnscramble(void* buffer, std::uint64_t size, DiskFile file, const std::uint8_t* key, std::int64_t position);

}  // namespace archive_detail
