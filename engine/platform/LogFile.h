#pragma once
// The program's log file: every line of the log goes to "<folder>/pel.log", which keeps the
// run's lines; the files of earlier runs move to pel.1.log, pel.2.log, ... and the oldest beyond
// `keep` runs is deleted. Warnings and errors still reach stderr; with `verbose` every line does.
// Lines are flushed as they are written, so a crash keeps everything logged before it.

#include <string>

namespace engine::LogFile {

// Rotates the earlier runs' files, opens pel.log and makes it the log's sink. When the file
// cannot be written, says so on stderr and keeps stderr for warnings and errors (and for every
// line when verbose). Returns whether the file is open.
bool Open(const std::string& folder, bool verbose, int keep = 5);
// The open file, or an empty text.
std::string Path();
// Gives the log back to its default sink and closes the file.
void Close();

}  // namespace engine::LogFile
