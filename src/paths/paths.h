// The parts of a path as the tools name things: the folder part, as a
// prefix to put before a name or as a folder to open, and the name; and
// where the running program is, to find what is installed beside it.
#ifndef XBM2GTB_PATHS_H
#define XBM2GTB_PATHS_H

#include <string>

// "img/cat.png" -> "img/"; "cat.png" -> ""; "/cat.png" -> "/".
std::string FolderPrefixOf(const std::string& path);

// The folder to open for a file's path: "img/cat.png" -> "img";
// "cat.png" -> "."; "/cat.png" -> "/".
std::string FolderToOpen(const std::string& path);

// "img/cat.png" -> "cat.png".
std::string NameOf(const std::string& path);

// The folder of the running program, with its final "/"; empty when it
// can't be told.
std::string ProgramFolder();

#endif
