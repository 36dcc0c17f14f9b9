#include "backend/common/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dagamora {

Status WriteSecretFile(const std::string& path, const std::string& text, SecretWrite how) {
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  if (how == SecretWrite::kCreateNew) flags |= O_EXCL;
  if (how == SecretWrite::kReplace) flags |= O_TRUNC;
  if (how == SecretWrite::kAppend) flags |= O_APPEND;
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return Status::Error(path + ": " + std::strerror(errno));
  ::fchmod(fd, 0600);  // the file may have existed with wider permissions
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(fd) == 0;
  int saved = errno;
  ::close(fd);
  if (!ok) return Status::Error(path + ": " + std::strerror(saved));
  return Status::Ok();
}

}  // namespace dagamora
