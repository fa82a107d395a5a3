/*
 * Lists, reads, sets and removes the extended attributes of an open descriptor through the Linux
 * xattr calls. Names and values have no fixed size, so the two readers ask for the size, read, and
 * start over when the data outgrew the buffer. Callers then sort failures by errno: a refusal
 * counts as having no attribute, lack of room is a write error, and other read failures are
 * reported. The access list is also decoded by itself to tell whether it grants writing to a named
 * user or group.
 */
#include "platform/extended_attributes_posix.hpp"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>

#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {

// The names of the file's attributes; false when they cannot be listed. A list that grew between
// asking its size and reading it is asked again.
bool listNames(int fd, std::vector<std::string>& names) {
  names.clear();
  for (int round = 0; round < 4; ++round) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return false;
    // An empty list ends here, because a call with a zero size would ask for the size again
    // instead of reading.
    if (size == 0) return true;
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    list.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < list.size();) {
      // Names lie back to back, each ended by a zero byte: in "user.a\0user.b\0" the first ends at
      // 6, the next starts at 7 and ends at 13, and 14 stops the loop.
      const std::size_t end = list.find('\0', at);
      const std::size_t stop = end == std::string::npos ? list.size() : end;
      if (stop > at) names.push_back(list.substr(at, stop - at));
      at = stop + 1;
    }
    return true;
  }
  // After four rounds errno is still ERANGE, which isRefusal() does not accept, so callers treat
  // it as a real failure.
  return false;
}

// A value that changed size between the two calls is read again; false when it went away.
bool readValue(int fd, const std::string& name, std::string& value) {
  for (int round = 0; round < 4; ++round) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value.resize(static_cast<std::size_t>(got));
    return true;
  }
  return false;
}

// Refusals of the file system or of the process's rights: nothing to carry, or nothing it may
// carry.
bool isRefusal(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == EPERM ||
         error == EACCES || error == ENODATA;
}

bool isOutOfRoom(int error) {
  return error == ENOSPC || error == EDQUOT || error == E2BIG;
}

constexpr const char* kAccessList = "system.posix_acl_access";

}  // namespace

bool accessListNamesWriters(int fd) {
  std::string value;
  // No access list, or none supported, means no named writers; any other failure is answered as if
  // there were one.
  if (!readValue(fd, kAccessList, value)) return !isRefusal(errno);
  // The kernel's form: a version word (2), then entries of a tag, permissions (both 16 bits) and
  // an id (32 bits), little-endian.
  constexpr std::size_t kHeader = 4;
  constexpr std::size_t kEntry = 8;
  const auto word16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(value[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(value[at + 1])) << 8;
  };
  if (value.size() < kHeader || (value.size() - kHeader) % kEntry != 0 || word16(0) != 2 ||
      word16(2) != 0)
    return true;
  constexpr unsigned kNamedUser = 0x02;
  constexpr unsigned kNamedGroup = 0x08;
  constexpr unsigned kMask = 0x10;
  constexpr unsigned kWrite = 0x02;
  bool namedWriter = false;
  bool maskWrites = true;
  for (std::size_t at = kHeader; at < value.size(); at += kEntry) {
    const unsigned tag = word16(at);
    const unsigned permissions = word16(at + 2);
    if ((tag == kNamedUser || tag == kNamedGroup) && (permissions & kWrite) != 0)
      namedWriter = true;
    // The mask caps what named entries grant, so both are gathered before deciding: a named user
    // with 6 under a mask of 4 cannot write.
    if (tag == kMask) maskWrites = (permissions & kWrite) != 0;
  }
  return namedWriter && maskWrites;
}

void dropAccessList(int fd) {
  (void)::fremovexattr(fd, kAccessList);
}

IoCode readExtendedAttributes(int fd, std::vector<ExtendedAttribute>& attributes) {
  attributes.clear();
  std::vector<std::string> names;
  if (!listNames(fd, names)) return isRefusal(errno) ? 0 : error_code::kDiskRead;
  for (const std::string& name : names) {
    std::string value;
    if (readValue(fd, name, value)) {
      attributes.push_back({name, std::move(value)});
    } else if (!isRefusal(errno)) {
      return error_code::kDiskRead;
    }
  }
  return 0;
}

void dropOtherExtendedAttributes(int fd, const std::vector<ExtendedAttribute>& attributes) {
  std::vector<std::string> names;
  if (!listNames(fd, names)) return;
  for (const std::string& name : names) {
    // Only names are compared; a kept attribute with another value is overwritten by
    // writeExtendedAttributes(), whose zero flags create or replace.
    const bool kept = std::any_of(attributes.begin(), attributes.end(),
                                  [&](const ExtendedAttribute& a) { return a.name == name; });
    if (!kept) (void)::fremovexattr(fd, name.c_str());
  }
}

IoCode writeExtendedAttributes(int fd, const std::vector<ExtendedAttribute>& attributes) {
  for (const ExtendedAttribute& attribute : attributes) {
    if (::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(),
                    0) == 0)
      continue;
    // Other failures skip just this attribute; this one stops, leaving those already set in place.
    if (isOutOfRoom(errno)) return error_code::kDiskWrite;
  }
  return 0;
}

}  // namespace ghetto
