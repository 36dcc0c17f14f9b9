/*
 * Walks an OLE2 compound file held in memory just far enough to extract the workbook stream, then
 * totals the cell counts its DIMENSION records declare. CompoundFile::Load must run first: it
 * checks the header, collects the FAT from the header list and the DIFAT chain, and then reads the
 * directory, the mini stream and the mini FAT. WorkbookStream uses those tables to follow the
 * stream's chain. Sector ids and chain lengths are checked against the file size and hop counts,
 * and a mismatch becomes an error naming the part.
 */
#include "cloud/import/xls_dimensions.h"

#include <string>
#include <vector>

namespace dagamora::cloud {
namespace {

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr size_t kHeaderBytes = 512;
constexpr size_t kHeaderFatEntries = 109;
constexpr size_t kDirectoryEntryBytes = 128;
constexpr uint16_t kDimensionRecord = 0x0200;

// Little-endian with no bounds check: callers keep at+1 inside `data`. Bytes 34 12 read as 0x1234.
uint16_t U16(std::string_view data, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) |
                               static_cast<unsigned char>(data[at + 1]) << 8);
}

uint32_t U32(std::string_view data, size_t at) {
  return static_cast<uint32_t>(U16(data, at)) | static_cast<uint32_t>(U16(data, at + 2)) << 16;
}

Status Damaged(const char* what) {
  return Status::Error(std::string("struktur file .xls rusak (") + what + ")");
}

class CompoundFile {
 public:
  explicit CompoundFile(std::string_view file) : file_(file) {}

  Status Load() {
    if (file_.size() < kHeaderBytes) return Damaged("header");
    uint16_t sector_shift = U16(file_, 0x1E);
    // A shift of 9 or 12 gives 512- or 4096-byte sectors.
    if (sector_shift != 9 && sector_shift != 12) return Damaged("sector size");
    sector_size_ = size_t{1} << sector_shift;
    if (U16(file_, 0x20) != 6) return Damaged("mini sector size");
    mini_cutoff_ = U32(file_, 0x38);

    // The FAT's own sectors: 109 listed in the header, the rest in the DIFAT chain.
    uint32_t fat_sectors = U32(file_, 0x2C);
    // Bounding the FAT count by the sectors the file can hold also bounds the loops below.
    if (fat_sectors > file_.size() / sector_size_) return Damaged("FAT");
    std::vector<uint32_t> fat_ids;
    for (size_t i = 0; i < kHeaderFatEntries && fat_ids.size() < fat_sectors; ++i) {
      fat_ids.push_back(U32(file_, 0x4C + 4 * i));
    }
    uint32_t difat = U32(file_, 0x44);
    // A DIFAT sector holds sector_size/4 - 1 FAT sector ids (127 for 512-byte sectors), and its
    // last slot holds the next DIFAT sector; more hops than FAT sectors means a cycle.
    for (size_t hops = 0; fat_ids.size() < fat_sectors; ++hops) {
      if (hops > fat_sectors) return Damaged("DIFAT");
      std::string_view sector = Sector(difat);
      if (sector.empty()) return Damaged("DIFAT");
      size_t per_sector = sector_size_ / 4 - 1;
      for (size_t i = 0; i < per_sector && fat_ids.size() < fat_sectors; ++i) {
        fat_ids.push_back(U32(sector, 4 * i));
      }
      difat = U32(sector, 4 * per_sector);
    }
    for (uint32_t id : fat_ids) {
      std::string_view sector = Sector(id);
      if (sector.empty()) return Damaged("FAT");
      for (size_t i = 0; i < sector_size_ / 4; ++i) fat_.push_back(U32(sector, 4 * i));
    }

    // The directory's chain is followed to its end; its first entry must be the root (type 5),
    // whose start and size locate the mini stream.
    Result<std::string> directory = Chain(U32(file_, 0x30), UINT64_MAX);
    if (!directory.ok()) return directory.status();
    directory_ = std::move(*directory);
    if (directory_.size() < kDirectoryEntryBytes || directory_[0x42] != 5) {
      return Damaged("root");
    }
    Result<std::string> mini = Chain(U32(directory_, 0x74), U32(directory_, 0x78));
    if (!mini.ok()) return mini.status();
    mini_stream_ = std::move(*mini);
    // With no mini FAT, any stream below the cutoff fails as a damaged mini chain.
    if (U32(file_, 0x40) > 0) {
      Result<std::string> mini_fat = Chain(U32(file_, 0x3C), UINT64_MAX);
      if (!mini_fat.ok()) return mini_fat.status();
      for (size_t at = 0; at + 4 <= mini_fat->size(); at += 4) {
        mini_fat_.push_back(U32(*mini_fat, at));
      }
    }
    return Status::Ok();
  }

  // The stream "Workbook" (BIFF8) or "Book" (BIFF5), names compared without case.
  Result<std::string> WorkbookStream() const {
    for (size_t at = 0; at + kDirectoryEntryBytes <= directory_.size();
         at += kDirectoryEntryBytes) {
      std::string_view entry = std::string_view(directory_).substr(at, kDirectoryEntryBytes);
      if (entry[0x42] != 2) continue;  // not a stream
      size_t name_bytes = U16(entry, 0x40);
      if (name_bytes < 2 || name_bytes > 64) continue;
      std::string name;
      // The byte count includes the final NUL, so "Workbook" has 18 bytes and i runs 0..14 over
      // eight characters; a non-zero high byte gives '?', which never matches.
      for (size_t i = 0; i + 2 <= name_bytes - 2; i += 2) {  // less the final NUL
        char c = entry[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        name += entry[i + 1] == '\0' ? c : '?';
      }
      if (name != "workbook" && name != "book") continue;
      uint32_t start = U32(entry, 0x74);
      uint32_t size = U32(entry, 0x78);
      return size < mini_cutoff_ ? MiniChain(start, size) : Chain(start, size);
    }
    return Damaged("no workbook stream");
  }

 private:
  std::string_view Sector(uint32_t id) const {
    // Sectors count from after the header, so with 512-byte sectors id 3 starts at byte 2048.
    uint64_t offset = (uint64_t{id} + 1) * sector_size_;
    if (offset + sector_size_ > file_.size()) return {};
    return file_.substr(offset, sector_size_);
  }

  Result<std::string> Chain(uint32_t start, uint64_t size) const {
    std::string out;
    uint32_t id = start;
    // Whole sectors are appended and then trimmed: a size of 1000 reads two 512-byte sectors and
    // keeps 1000 bytes.
    for (size_t hops = 0; id != kEndOfChain && out.size() < size; ++hops) {
      if (id >= fat_.size() || hops > fat_.size()) return Damaged("chain");
      std::string_view sector = Sector(id);
      if (sector.empty()) return Damaged("chain");
      out.append(sector);
      id = fat_[id];
    }
    if (out.size() > size) out.resize(size);
    return out;
  }

  Result<std::string> MiniChain(uint32_t start, uint64_t size) const {
    constexpr size_t kMiniSector = 64;
    std::string out;
    uint32_t id = start;
    for (size_t hops = 0; id != kEndOfChain && out.size() < size; ++hops) {
      if (id >= mini_fat_.size() || hops > mini_fat_.size() ||
          (uint64_t{id} + 1) * kMiniSector > mini_stream_.size()) {
        return Damaged("mini chain");
      }
      out.append(mini_stream_, size_t{id} * kMiniSector, kMiniSector);
      id = mini_fat_[id];
    }
    if (out.size() > size) out.resize(size);
    return out;
  }

  std::string_view file_;
  size_t sector_size_ = 512;
  uint32_t mini_cutoff_ = 4096;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> mini_fat_;
  std::string directory_;
  std::string mini_stream_;
};

}  // namespace

Result<uint64_t> DeclaredXlsCells(std::string_view file) {
  CompoundFile compound(file);
  RETURN_IF_ERROR(compound.Load());
  Result<std::string> stream = compound.WorkbookStream();
  if (!stream.ok()) return stream.status();
  uint64_t cells = 0;
  // Each record is a 2-byte id, a 2-byte length and its data; substr clamps a record that overruns
  // the stream, and the next step ends the loop.
  for (size_t at = 0; at + 4 <= stream->size();) {
    uint16_t id = U16(*stream, at);
    size_t length = U16(*stream, at + 2);
    std::string_view data = std::string_view(*stream).substr(at + 4, length);
    // The 14-byte test comes first, so BIFF8 records never use BIFF5 offsets. Values 1000 and 6 at
    // offsets 4 and 10 add 6000 cells.
    if (id == kDimensionRecord && data.size() >= 14) {  // BIFF8: 32-bit rows
      cells += uint64_t{U32(data, 4)} * U16(data, 10);
    } else if (id == kDimensionRecord && data.size() >= 10) {  // BIFF5
      cells += uint64_t{U16(data, 2)} * U16(data, 6);
    }
    at += 4 + length;
  }
  return cells;
}

}  // namespace dagamora::cloud
