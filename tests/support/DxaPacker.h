// A test-only ".DXA" archive packer, so that tests and fixtures build their
// archives from plain files: every storage mode, with and without key, the
// table block coded or plain, nested directories, Shift-JIS names.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvtest::dxapack {

enum class Storage {
  Raw,        // the bytes as they are
  Lz,         // LZ-coded
  Huffman,    // Huffman-coded (only head and tail when the archive sets a size)
  LzHuffman,  // LZ-coded, then Huffman-coded
};

struct Entry {
  std::string path;  // inside the archive, UTF-8, "/" or "\" separators
  std::string data;
  Storage storage = Storage::Raw;
  // Lz and LzHuffman storage: an LZ stream stored in place of data's coding
  // (data is then unused, and the file is the size the stream decodes to),
  // so that a file of gigabytes is packed without being made.
  std::string lzStream = {};
};

struct Options {
  std::string keyString = "Pw7rnzdKe";
  bool useKey = true;       // false: the no-key flag, nothing scrambled
  bool plainTable = false;  // true: the table block is stored uncompressed
  // Huffman head-and-tail size in KiB; 255: Huffman codes whole streams.
  int headTailKiB = 255;
  int codePage = 932;  // the code page of the names
  // Damages the archive: called with the directory table (32-byte entries,
  // the root first, then the folders breadth-first) before it is stored.
  std::function<void(std::string& directoryTable)> editDirectories;
  // Damages a file: called with the entry's path and its LZ-coded stream
  // (Lz and LzHuffman storage) before it is Huffman-coded and scrambled.
  std::function<void(const std::string& path, std::string& lzStream)> editLzStream;
};

// The bytes of an archive holding the entries (directories are made from
// their paths).
std::string Pack(const std::vector<Entry>& entries, const Options& options = {});
// Writes them to a file, making its directory when needed.
bool PackToFile(const std::vector<Entry>& entries, const Options& options, const std::string& archivePath);

// Every regular file under a directory, with paths relative to it ("/"
// separators, sorted); storageFor chooses each file's storage (Raw when null).
std::vector<Entry> CollectDirectory(const std::string& directory,
                                    const std::function<Storage(const std::string& path)>& storageFor = nullptr);
// Packs a directory tree into one archive file.
bool PackDirectory(const std::string& directory, const std::string& archivePath, const Options& options = {},
                   const std::function<Storage(const std::string& path)>& storageFor = nullptr);

// The two codecs' writers.
std::string EncodeLz(std::string_view data);
// An LZ stream that decodes to head, then unit repeated, then tail, size
// bytes in all (the last repeat cut short to fit): the literals of head and
// one unit, then matches of the unit's length (8195 bytes for each four
// bytes of stream), then tail's literals. Size at least head, unit and tail
// together and below 4 GiB; a unit of at most 256 bytes.
std::string LzOfRepeats(std::string_view head, std::string_view unit, std::uint64_t size, std::string_view tail = {});
std::string EncodeHuffman(std::string_view data);

}  // namespace qvtest::dxapack
