// Legacy XLS (BIFF) rows through libfreexl, run in a child process (see
// ReadInChild). Number cells keep their stored value, written as machine
// decimals, so a barcode stored as the number 8999881234567 comes out whole
// whatever format the sheet shows it in.
#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>

#include "cloud/import/import_file.h"
#include "cloud/import/sheet_source.h"
#include "cloud/import/xls_dimensions.h"

namespace dagamora::cloud {
namespace {

class Handle {
 public:
  ~Handle() {
    if (handle_ != nullptr) freexl_close(handle_);
  }
  const void** out() { return &handle_; }
  const void* get() const { return handle_; }

 private:
  const void* handle_ = nullptr;
};

std::string NumberText(double value) {
  char buffer[512];
  std::to_chars_result done;
  if (std::trunc(value) == value && std::fabs(value) < 1e30) {
    done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
  } else {
    done = std::to_chars(buffer, buffer + sizeof buffer, value);  // shortest round trip
  }
  return std::string(buffer, done.ptr);
}

SourceCell CellOf(const FreeXL_CellValue& value) {
  switch (value.type) {
    case FREEXL_CELL_INT:
      return {std::to_string(value.value.int_value), true};
    case FREEXL_CELL_DOUBLE:
      if (!std::isfinite(value.value.double_value)) return {"", false};
      return {NumberText(value.value.double_value), true};
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      return {value.value.text_value != nullptr ? value.value.text_value : "", false};
    default:
      return {"", false};
  }
}

Status Damaged(int code) {
  return Status::Error("File Excel lama (.xls) rusak atau tidak dapat dibaca (kode " +
                       std::to_string(code) + "). Simpan ulang sebagai .xlsx atau .csv.");
}

// Every sheet's non-empty rows, read by libfreexl in this process.
Status ReadWithFreexl(const std::string& path, RowSink& sink) {
  Handle handle;
  int code = freexl_open(path.c_str(), handle.out());
  if (code != FREEXL_OK) return Damaged(code);
  unsigned int info = 0;
  if (freexl_get_info(handle.get(), FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
      info == FREEXL_BIFF_OBFUSCATED) {
    return Status::Error(
        "File Excel (.xls) dilindungi kata sandi. Hapus kata sandinya lalu "
        "simpan ulang.");
  }
  unsigned int sheets = 0;
  code = freexl_get_info(handle.get(), FREEXL_BIFF_SHEET_COUNT, &sheets);
  if (code != FREEXL_OK) return Damaged(code);
  std::vector<SourceCell> cells;
  for (unsigned int sheet = 0; sheet < sheets && sheet < 0xFFFF; ++sheet) {
    const char* name = nullptr;
    unsigned int rows = 0;
    unsigned short columns = 0;
    auto index = static_cast<unsigned short>(sheet);
    if ((code = freexl_get_worksheet_name(handle.get(), index, &name)) != FREEXL_OK ||
        (code = freexl_select_active_worksheet(handle.get(), index)) != FREEXL_OK ||
        (code = freexl_worksheet_dimensions(handle.get(), &rows, &columns)) != FREEXL_OK) {
      return Damaged(code);
    }
    sink.BeginSheet(name != nullptr ? name : "");
    size_t width = std::min<size_t>(columns, kMaxImportColumns);
    for (unsigned int row = 0; row < rows && !sink.SheetDone(); ++row) {
      cells.clear();
      bool blank = true;
      for (size_t column = 0; column < width; ++column) {
        FreeXL_CellValue value;
        code =
            freexl_get_cell_value(handle.get(), row, static_cast<unsigned short>(column), &value);
        if (code != FREEXL_OK) return Damaged(code);
        cells.push_back(CellOf(value));
        blank = blank && TrimSpaces(cells.back().text).empty();
      }
      if (blank) continue;
      RETURN_IF_ERROR(sink.Row(static_cast<int64_t>(row) + 1, cells));
    }
    if (sink.Found()) return Status::Ok();
  }
  return Status::Ok();
}

// libfreexl reads untrusted uploads and has known memory-safety bugs on
// damaged files, so it runs in a forked child with CPU and memory limits;
// the child sends the rows back over a pipe as frames:
//   'S' sheet name | 'R' u32 row, then per cell u8 number flag, u32 size, text
//   'F' error text (last frame) | 'Z' end.
// A child that dies or overruns kXlsReadSeconds is a damaged file.
constexpr int kXlsReadSeconds = 30;
constexpr rlim_t kXlsChildExtraBytes = rlim_t{1} << 30;

void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetU32(std::string_view in, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t{static_cast<unsigned char>(in[at + i])} << (8 * i);
  return value;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The child's side: every sheet, every row, as frames.
class FrameWriter : public RowSink {
 public:
  explicit FrameWriter(int fd) : fd_(fd) {}
  void BeginSheet(std::string_view name) override { Frame('S', name); }
  Status Row(int64_t number, std::vector<SourceCell>& cells) override {
    std::string payload;
    PutU32(payload, static_cast<uint32_t>(number));
    for (const SourceCell& cell : cells) {
      payload += cell.number ? '\1' : '\0';
      PutU32(payload, static_cast<uint32_t>(cell.text.size()));
      payload += cell.text;
    }
    Frame('R', payload);
    return ok_ ? Status::Ok() : Status::Error("pipe");
  }
  bool SheetDone() const override { return false; }
  bool Found() const override { return false; }

  void Frame(char tag, std::string_view payload) {
    buffer_ += tag;
    PutU32(buffer_, static_cast<uint32_t>(payload.size()));
    buffer_ += payload;
    if (buffer_.size() >= 64 * 1024) Flush();
  }
  void Flush() {
    ok_ = ok_ && WriteAll(fd_, buffer_);
    buffer_.clear();
  }

 private:
  int fd_;
  std::string buffer_;
  bool ok_ = true;
};

// Virtual memory the process maps now, so the child's limit leaves it
// room beyond what it inherits.
rlim_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return static_cast<rlim_t>(pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)));
}

[[noreturn]] void RunChild(const std::string& path, int fd, rlim_t memory) {
  rlimit cpu{kXlsReadSeconds, kXlsReadSeconds};
  setrlimit(RLIMIT_CPU, &cpu);
  rlimit address{memory, memory};
  setrlimit(RLIMIT_AS, &address);
  FrameWriter writer(fd);
  Status status = ReadWithFreexl(path, writer);
  if (status.ok()) {
    writer.Frame('Z', "");
  } else {
    writer.Frame('F', status.message());
  }
  writer.Flush();
  _exit(0);
}

// The parent's side: replays the frames into `sink` until it has what it
// needs, the child ends, or the time is up.
Status ReplayFrames(int fd, RowSink& sink) {
  const Status damaged = Status::Error(
      "File Excel lama (.xls) rusak atau tidak dapat dibaca. Simpan ulang sebagai .xlsx atau "
      ".csv.");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kXlsReadSeconds);
  std::string pending;
  std::vector<SourceCell> cells;
  char chunk[64 * 1024];
  while (true) {
    // Complete frames first.
    while (pending.size() >= 5) {
      size_t size = GetU32(pending, 1);
      if (pending.size() < 5 + size) break;
      char tag = pending[0];
      std::string_view payload = std::string_view(pending).substr(5, size);
      if (tag == 'Z') return Status::Ok();
      if (tag == 'F') return Status::Error(std::string(payload));
      if (tag == 'S') {
        if (sink.Found()) return Status::Ok();
        sink.BeginSheet(payload);
      } else if (tag == 'R' && !sink.SheetDone()) {
        if (payload.size() < 4) return damaged;
        int64_t number = GetU32(payload, 0);
        cells.clear();
        for (size_t at = 4; at < payload.size();) {
          if (at + 5 > payload.size()) return damaged;
          bool is_number = payload[at] != '\0';
          size_t length = GetU32(payload, at + 1);
          if (at + 5 + length > payload.size()) return damaged;
          cells.push_back({std::string(payload.substr(at + 5, length)), is_number});
          at += 5 + length;
        }
        RETURN_IF_ERROR(sink.Row(number, cells));
      }
      pending.erase(0, 5 + size);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return damaged;
    pollfd ready{fd, POLLIN, 0};
    int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return damaged;
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return damaged;  // the child ended without its last frame
    pending.append(chunk, static_cast<size_t>(n));
  }
}

Status ReadInChild(const std::string& path, RowSink& sink) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Status::Error("Gagal menyiapkan pembaca .xls");
  rlim_t memory = MappedBytes() + kXlsChildExtraBytes;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return Status::Error("Gagal menyiapkan pembaca .xls");
  }
  if (pid == 0) {
    ::close(fds[0]);
    RunChild(path, fds[1], memory);
  }
  ::close(fds[1]);
  Status status = ReplayFrames(fds[0], sink);
  ::kill(pid, SIGKILL);  // done with it, whatever it was doing
  ::close(fds[0]);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

Status ReadXls(const std::string& path, std::string_view bytes, RowSink& sink) {
  // libfreexl allocates every declared cell when it opens a file (xls_dimensions.h).
  Result<uint64_t> declared = DeclaredXlsCells(bytes);
  if (!declared.ok()) {
    return Status::Error("File Excel lama (.xls) rusak atau tidak dapat dibaca: " +
                         declared.status().message() + ". Simpan ulang sebagai .xlsx atau .csv.");
  }
  if (*declared > kMaxXlsCells) {
    return Status::Error(
        "File Excel lama (.xls) terlalu besar untuk dibaca. Simpan ulang sebagai .xlsx atau .csv, "
        "atau bagi menjadi beberapa file.");
  }
  return ReadInChild(path, sink);
}

}  // namespace dagamora::cloud
