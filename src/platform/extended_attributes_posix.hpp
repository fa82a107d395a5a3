#pragma once

#include <vector>

#include "platform/file_system.hpp"

namespace ghetto {

// The extended attributes of an open file (the POSIX access ACL is one: system.posix_acl_access),
// read so that a file replacing it can take them. A file system without them has none; so has a
// file whose attributes the process may not list. 0, or the disk read error.
IoCode readExtendedAttributes(int fd, std::vector<ExtendedAttribute>& attributes);

// Gives the file every one of the attributes. Called after the permission bits are set, since the
// access ACL sets the group bits (its mask) in turn. An attribute the process may not set or remove
// (a security label) is left as it is, as a refused owner is; 0, or the disk write error when the
// disk has no room for them.
IoCode writeExtendedAttributes(int fd, const std::vector<ExtendedAttribute>& attributes);

// Takes away every extended attribute the file has that is not among those given, where the
// process may: the part of writeExtendedAttributes that must come before the permission bits are
// set, so that an inherited ACL leaves no mask in the group bits.
void dropOtherExtendedAttributes(int fd, const std::vector<ExtendedAttribute>& attributes);

// Whether the file's access ACL lets a user or group named in it write the file (its mask
// allowing): someone beyond its owner, its group and all others. A file without one, or on a file
// system without ACLs, has none; an ACL that cannot be read, or in a form not known here, is
// taken to name one.
bool accessListNamesWriters(int fd);

// Takes away the file's access ACL (one inherited from its directory's default ACL), where the
// process may, so that its permission bits alone say who may use it.
void dropAccessList(int fd);

}  // namespace ghetto
