// The image libraries: library number -> folder name (404 entries).
#pragma once

#include <map>
#include <string>

const std::map<int, std::string>& LibraryTable();
