/*
 * Creates news files and appends to them. ensureNewsFile, openNotice and appendNotice go through
 * CheckedTextWriter, while appendLine uses a plain TextWriter and ignores its result codes.
 * openNotice expects the file to exist, so ensureNewsFile comes first where it may be missing.
 */
#include "data/news_files.hpp"

#include "platform/text_file.hpp"

namespace ghetto {

std::string newsHeaderBytes() {
  return std::string(kNewsHeader) + "\r\n\r\n";
}

void ensureNewsFile(FileSystem& files, const std::string& path, bool withHeader) {
  if (files.fileExists(path)) return;
  CheckedTextWriter news(files, path);
  news.create();
  // Keep in step with newsHeaderBytes: the bare line end makes the empty line.
  if (withHeader) {
    news.writeLine(kNewsHeader);
    news.writeLineEnd();
  }
  news.close();
}

CheckedTextWriter openNotice(FileSystem& files, const std::string& path) {
  CheckedTextWriter notice(files, path);
  notice.openAppend();
  return notice;
}

void appendNotice(FileSystem& files, const std::string& path,
                  std::initializer_list<std::string_view> lines) {
  CheckedTextWriter notice = openNotice(files, path);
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
