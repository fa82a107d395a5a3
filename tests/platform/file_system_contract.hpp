#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.hpp"

namespace ghetto::testing {

// A fresh, empty directory and a file system to use it through, with the means to set a scene in
// the directory and to look at it from outside the file system under test. Names are relative to
// the directory and written with '/'; each place turns them into its host's paths.
class ContractPlace {
 public:
  virtual ~ContractPlace() = default;
  virtual FileSystem& files() = 0;
  // The directory, as the file system takes it.
  virtual std::string directory() const = 0;
  // The path of name inside the directory, as the file system takes it.
  virtual std::string at(const std::string& name) const = 0;

  virtual void write(const std::string& name, const std::string& bytes) = 0;
  // The bytes of the file name, as they are on the host; nothing when there is no such file.
  virtual std::optional<std::string> read(const std::string& name) const = 0;
  virtual void makeDirectory(const std::string& name) = 0;
  // The names of the entries in the directory, as they are spelt there.
  virtual std::vector<std::string> entries() const = 0;
  // Marks the file read-only in the host's way (the DOS attribute, the permission bits).
  virtual void makeReadOnly(const std::string& name) = 0;

  // Only where the instantiation says the host has them (see ContractHost).
  virtual void makeLink(const std::string& name, const std::string& target) {
    (void)name;
    (void)target;
  }
  virtual void makeDirectoryLink(const std::string& name, const std::string& target) {
    (void)name;
    (void)target;
  }
  // Paths of entries that are neither files nor directories (a FIFO, a device), made here or
  // found on the host.
  virtual std::vector<std::string> specialEntries() { return {}; }
};

// One file system the contract runs against, with the ways its host differs by design.
struct ContractHost {
  std::string name;
  std::function<std::unique_ptr<ContractPlace>()> make;
  // What a create-new open answers when an entry of that name exists: Windows keeps its own
  // "file exists" (80), the other hosts refuse it as access denied.
  IoCode nameTaken = 5;
  // What an open answers for a path that can name no file (empty, with a NUL).
  IoCode invalidPath = 3;
  // Whether the host shows the program symbolic links; without them, nobody can plant one.
  bool links = false;
  // Whether the host has entries that are neither files nor directories for a test to use.
  bool specialEntries = false;
  // Whether the read-only mark keeps this process from writing (root and wine run as root write
  // read-only files).
  bool readOnlyBinds = true;
  // Whether a file turns read-only once a watch of its writers is taken. Windows needs no such
  // turn: its sharing mode keeps other writers out while the night writes.
  bool watchTurnsFileReadOnly = true;
  // Whether an open's writes are read back by an open to read only. The night's staged news holds
  // them until they land, and such an open reads the disk beneath.
  bool readsSeeWrites = true;
  // Whether a file written under one spelling of its name is that file under every other. The
  // staged news takes a name as the night's steps spell it, one way for each file.
  bool writesFoundInAnyCase = true;
  // Whether a file open for reading and writing can be watched for other writers. The staged news
  // watches none: the night watches the player file, which it opens beneath the stage.
  bool watchesWriters = true;
};

class FileSystemContract : public ::testing::TestWithParam<ContractHost> {
 protected:
  void SetUp() override { place = GetParam().make(); }

  FileSystem& files() { return place->files(); }
  std::string at(const std::string& name) const { return place->at(name); }
  IoCode openCode(const std::string& name, OpenMode mode) {
    std::unique_ptr<File> file;
    return files().open(at(name), mode, file);
  }

  std::unique_ptr<ContractPlace> place;
};

// A host is shown by its name in the tests' output.
inline void PrintTo(const ContractHost& host, std::ostream* out) {
  *out << host.name;
}

// The name of an instantiation's tests.
inline std::string contractHostName(const ::testing::TestParamInfo<ContractHost>& info) {
  return info.param.name;
}

}  // namespace ghetto::testing
