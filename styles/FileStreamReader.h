// Holds the complete text of a style sheet in memory and hands it out line by line.
#pragma once

#include <sstream>
#include <string>

class FileStreamReader {
public:
    FileStreamReader();

    // Appends the whole file. False for an empty path or an unreadable file; an
    // empty file appends nothing and leaves the stream failed.
    bool initFileReader(const std::string& path);
    bool initFileReader(std::stringstream& source);
    // The next line without its "\n"; false once the text is used up or the
    // stream has failed.
    bool ReadLine(std::string& line);
    bool checkIfValid() const;
    void closeFile();

private:
    std::stringstream m_stream;
};
