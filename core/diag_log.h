// The stream of the diagnostic log, debugout.txt.
//
// It writes only to a regular file: a FIFO, a device or a directory of that name is left
// alone and the machine runs without a log, as it does when the file cannot be created.
// Every message that holds a newline, whether from std::endl or inside its text, reaches
// the file at once with all that came before it, so a run that is killed leaves its log
// complete up to its last line. Text with no newline follows with the next one, or when
// the stream closes.
#pragma once

#include <ostream>
#include <streambuf>
#include <vector>

#include "base/safe_file.h"

class CDiagLog : public std::ostream {
public:
    CDiagLog();
    ~CDiagLog() override;
    CDiagLog(const CDiagLog&) = delete;
    CDiagLog& operator=(const CDiagLog&) = delete;

    // Creates or truncates the file; false, and no log, when it is not a regular file or
    // cannot be opened. Writing to a stream without a file loses the text, nothing more.
    bool Open(const char* path);
    bool IsOpen() const { return static_cast<bool>(m_buffer.m_file); }
    void Close();

private:
    class CLineBuffer : public std::streambuf {
    public:
        CLineBuffer() { Reset(); }
        void Drain();  // what is buffered goes to the file; a failed write loses it
        safe_file::CFileHandle m_file;

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override;

    private:
        void Reset() { setp(m_data.data(), m_data.data() + m_data.size()); }
        // On the heap: the stream sits in the machine record, among the run loop's fields.
        std::vector<char> m_data = std::vector<char>(1024);
    };
    CLineBuffer m_buffer;
};
