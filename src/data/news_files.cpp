#include "data/news_files.hpp"

#include <utility>

#include "platform/checked.hpp"
#include "text/number_text.hpp"

namespace ghetto {

std::string newsFileName(std::int16_t playerNo) {
  return "robv" + decimalText(playerNo) + ".dat";
}

std::string newsFilePath(const FileSystem& files, std::string_view dataDir, std::int16_t playerNo) {
  return joinPath(files, dataDir, newsFileName(playerNo));
}

void ensureNewsFile(FileSystem& files, const std::string& path, bool withHeader) {
  if (files.fileExists(path)) return;
  TextWriter writer;
  check(writer.create(files, path), "create", files, path);
  if (withHeader) {
    check(writer.writeLine(kNewsHeader), "write", files, path);
    check(writer.writeLineEnd(), "write", files, path);
  }
  check(writer.close(), "close", files, path);
}

NoticeWriter::NoticeWriter(FileSystem& files, std::string path)
    : files_(files), path_(std::move(path)) {
  check(writer_.openAppend(files_, path_), "append", files_, path_);
}

void NoticeWriter::writeLine(std::string_view line) {
  check(writer_.writeLine(line), "write", files_, path_);
}

void NoticeWriter::close() {
  check(writer_.close(), "close", files_, path_);
}

void appendNotice(FileSystem& files, const std::string& path,
                  std::initializer_list<std::string_view> lines) {
  NoticeWriter notice(files, path);
  for (std::string_view line : lines) notice.writeLine(line);
  notice.close();
}

void appendLine(FileSystem& files, std::string_view line, const std::string& name) {
  TextWriter writer;
  const IoCode opened =
      files.fileExists(name) ? writer.openAppend(files, name) : writer.create(files, name);
  if (opened != 0) return;
  (void)writer.writeLine(line);
  (void)writer.close();
}

}  // namespace ghetto
