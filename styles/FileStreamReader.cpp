#include "styles/FileStreamReader.h"

#include <fstream>

FileStreamReader::FileStreamReader() : m_stream(std::ios::in | std::ios::out) {}

bool FileStreamReader::initFileReader(const std::string& path) {
    if (path.empty()) return false;
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) return false;
    // Inserting a buffer that yields nothing sets the failed state, which is
    // how an empty file is told apart later.
    m_stream << file.rdbuf();
    file.close();
    return true;
}

bool FileStreamReader::initFileReader(std::stringstream& source) {
    m_stream << source.rdbuf();
    return true;
}

bool FileStreamReader::ReadLine(std::string& line) {
    if (!m_stream.good()) return false;
    std::string next;
    if (!std::getline(m_stream, next)) return false;
    line = std::move(next);
    return true;
}

bool FileStreamReader::checkIfValid() const { return !m_stream.fail(); }

void FileStreamReader::closeFile() {}
