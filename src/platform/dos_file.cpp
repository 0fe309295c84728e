// The C runtime file streams of the PC on POSIX descriptors.
//
// Each stream holds what it is given in a write buffer and writes it to the
// file in one piece: when the buffer is full, when the stream writes
// elsewhere, is flushed or closed, and whenever the file layer asks the
// system about a file (a read from the disc, its length, a cut, an open, a
// rename, a delete, a search) or the program waits. So every stream of the
// same file, and every other program, sees all that was written. Reads go
// through a read buffer per stream, kept across seeks and dropped when any
// stream writes to or cuts the same file, so reading byte by byte, or record
// by record after seeks, costs no call each time and never returns stale
// data. A killed program loses what its streams still held, as on the PC:
// what must survive is flushed at the points that make it saved.
//
// The faults tests set (dos_faults.h) meet the calls here: a write call a
// fault is set for goes to the disc at once, and every file step is counted.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/dos.h"
#include "platform/dos_faults.h"
#include "platform/dos_path.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/printer.h"

namespace {

constexpr size_t READ_BUFFER = 4096;
constexpr size_t WRITE_BUFFER = 16384;

}  // namespace

struct DosFile {
    int fd = -1;
    dev_t device = 0;  // the file, to find the streams that share it
    ino_t inode = 0;
    bool printer = false;
    bool text = true;
    bool can_read = false;
    bool can_write = false;
    bool append = false;
    bool eof = false;
    bool error = false;

    long pos = 0;  // byte offset of the next byte read or written

    // Read buffer: bytes of the file from buffer_start.
    unsigned char buffer[READ_BUFFER];
    long buffer_start = 0;
    size_t buffer_len = 0;

    // Write buffer: bytes written to the stream that the file has yet to
    // get, for the file from held_start on.
    std::string held;
    long held_start = 0;

    // Bytes given back with dos_ungetc, the last one on top; unget_pos is the
    // position dos_ftell reports while there are any.
    std::string pushback;
    long unget_pos = 0;
    long last_read_start = -1;  // where the byte last read began, or -1
};

namespace {

dos_critical_handler critical_handler = nullptr;
int critical_error = 0;  // the errno of the failure last given to the handler

// The streams open now. Those still open when the process ends (a stop from
// outside in the middle of a transfer, once pc_exit has written what they
// held) are closed with it.
struct OpenStreams {
    std::set<DosFile*> streams;
    ~OpenStreams() {
        for (DosFile* f : streams) {
            ::close(f->fd);
            delete f;
        }
    }
};

std::set<DosFile*>& open_streams() {
    static OpenStreams open;
    return open.streams;
}

// The streams a crash dropped: their descriptors are gone, but whoever
// held them may still close them as the stack unwinds. Those nobody closes
// go with the machine's reset, or at the end of the process.
struct DroppedStreams {
    std::set<DosFile*> streams;
    ~DroppedStreams() {
        for (DosFile* f : streams) delete f;
    }
};

std::set<DosFile*>& dropped_streams() {
    static DroppedStreams dropped;
    return dropped.streams;
}

bool critical_errno(int e) { return e == EIO || e == ENOSPC || e == EDQUOT || e == EPIPE; }

// Runs one read or write, giving an I/O error to the critical-error handler:
// retry runs it again, ignore (or no handler) returns the error. A file
// grown past the size limit (EFBIG) is a full disc.
template <typename Op>
ssize_t guarded(Op op) {
    for (;;) {
        ssize_t r;
        int e;
        if (dos_fault_take_io_error()) {
            r = -1;
            e = EIO;
        } else {
            r = op();
            e = errno;
            if (r < 0 && e == EINTR) continue;
        }
        if (r >= 0) return r;
        if (e == EFBIG) e = ENOSPC;
        critical_error = e;
        if (critical_errno(e) && critical_handler && critical_handler() == CRITICAL_RETRY) continue;
        errno = e;
        return -1;
    }
}

// The length of the file as the disc has it now.
long disc_size(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    return long(st.st_size);
}

// Writes all of data at offset; the bytes written, which are fewer on an error.
size_t write_at(int fd, const unsigned char* data, size_t n, long offset) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = guarded([&] { return dos_fault_pwrite(fd, data + done, n - done, offset + long(done)); });
        if (r <= 0) break;
        done += size_t(r);
    }
    return done;
}

void drop_buffer(DosFile* f) { f->buffer_len = 0; }

// The file of f has changed: what any stream of it read ahead is stale.
void file_changed(const DosFile* f) {
    for (DosFile* g : open_streams())
        if (g->device == f->device && g->inode == f->inode) drop_buffer(g);
}

// Writes what the stream holds to its file; false when not all of it got
// there (the critical-error handler has been asked).
bool write_held(DosFile* f) {
    if (f->held.empty()) return true;
    std::string out;
    out.swap(f->held);
    auto* data = reinterpret_cast<const unsigned char*>(out.data());
    if (write_at(f->fd, data, out.size(), f->held_start) == out.size()) return true;
    f->error = true;
    return false;
}

void write_all_held() {
    for (DosFile* f : open_streams()) write_held(f);
}

// The length of a stream's file with everything written to it.
long file_length(DosFile* f) {
    write_all_held();
    return disc_size(f->fd);
}

// Takes back what dos_ungetc gave, before a write or a seek.
void drop_pushback(DosFile* f) {
    if (!f->pushback.empty()) {
        f->pos = f->unget_pos;
        f->pushback.clear();
    }
}

// Reads from the disc at offset, with everything written first.
ssize_t read_at(DosFile* f, unsigned char* out, size_t n, long offset) {
    write_all_held();
    return guarded([&] { return pread(f->fd, out, n, offset); });
}

constexpr int RAW_EOF = -1;
constexpr int RAW_ERROR = -2;

// Whether the read buffer holds the byte at f->pos.
bool buffered(const DosFile* f) {
    return f->buffer_len > 0 && f->pos >= f->buffer_start && f->pos < f->buffer_start + long(f->buffer_len);
}

// The byte at f->pos without taking it: a byte, RAW_EOF or RAW_ERROR.
int peek_raw(DosFile* f) {
    if (buffered(f)) return f->buffer[f->pos - f->buffer_start];
    f->buffer_len = 0;
    ssize_t r = read_at(f, f->buffer, READ_BUFFER, f->pos);
    if (r < 0) {
        f->error = true;
        return RAW_ERROR;
    }
    if (r == 0) return RAW_EOF;
    f->buffer_start = f->pos;
    f->buffer_len = size_t(r);
    return f->buffer[0];
}

// One character of the stream: a byte, or DOS_EOF at the end, at 1Ah in a
// text stream, and on an error.
int get_char(DosFile* f) {
    if (!f->pushback.empty()) {
        int c = static_cast<unsigned char>(f->pushback.back());
        f->pushback.pop_back();
        f->last_read_start = -1;
        return c;
    }
    if (f->printer || !f->can_read) {
        f->error = true;
        return DOS_EOF;
    }
    long start = f->pos;
    int c = peek_raw(f);
    if (c == RAW_ERROR) return DOS_EOF;
    if (c == RAW_EOF || (f->text && c == 0x1A)) {
        // The position stays on the 1Ah: reading again meets it again.
        f->eof = true;
        return DOS_EOF;
    }
    ++f->pos;
    if (f->text && c == '\r') {
        int next = peek_raw(f);
        if (next == RAW_ERROR) {
            f->pos = start;
            return DOS_EOF;
        }
        if (next == '\n') {
            ++f->pos;
            c = '\n';
        }
    }
    f->last_read_start = start;
    return c;
}

// Writes bytes as the stream's kind wants them; the number of the given
// bytes that were written.
size_t put_bytes(DosFile* f, const unsigned char* data, size_t n) {
    if (n == 0) return 0;
    if (f->printer) {
        for (size_t i = 0; i < n; ++i) {
            ssize_t r = guarded([&]() -> ssize_t {
                if (printer_write(data[i])) return 1;
                errno = EIO;
                return -1;
            });
            if (r < 0) {
                f->error = true;
                return i;
            }
        }
        return n;
    }
    if (!f->can_write) {
        f->error = true;
        return 0;
    }
    dos_test_file_step();
    drop_pushback(f);
    f->last_read_start = -1;
    f->eof = false;
    if (f->append) f->pos = f->held.empty() ? file_length(f) : f->held_start + long(f->held.size());
    std::string translated;
    const unsigned char* out = data;
    size_t out_len = n;
    if (f->text) {
        translated.reserve(n + n / 8);
        for (size_t i = 0; i < n; ++i) {
            if (data[i] == '\n') translated += '\r';
            translated += char(data[i]);
        }
        out = reinterpret_cast<const unsigned char*>(translated.data());
        out_len = translated.size();
    }
    file_changed(f);
    // A fault set by a test meets the call it is set for: what was held
    // before goes first, and the call's own bytes go to the disc at once.
    bool at_once = dos_fault_meets_write();
    bool elsewhere = !f->held.empty() && f->pos != f->held_start + long(f->held.size());
    if ((at_once || elsewhere) && !write_held(f)) return 0;
    dos_fault_count_write();
    if (!at_once) {
        if (f->held.empty()) f->held_start = f->pos;
        f->held.append(reinterpret_cast<const char*>(out), out_len);
        f->pos += long(out_len);
        return f->held.size() < WRITE_BUFFER || write_held(f) ? n : 0;
    }
    size_t done = write_at(f->fd, out, out_len, f->pos);
    f->pos += long(done);
    if (done == out_len) return n;
    f->error = true;
    if (!f->text) return done;
    // The given bytes whose translation reached the file.
    size_t given = 0, written = 0;
    while (given < n) {
        size_t w = data[given] == '\n' ? 2 : 1;
        if (written + w > done) break;
        written += w;
        ++given;
    }
    return given;
}

}  // namespace

DosFile* dos_fopen(const std::string& path, const char* mode) {
    if (!mode) return nullptr;
    int flags;
    bool can_read = false, can_write = false, append = false;
    switch (mode[0]) {
    case 'r':
        can_read = true;
        flags = 0;
        break;
    case 'w':
        can_write = true;
        flags = O_CREAT | O_TRUNC;
        break;
    case 'a':
        can_write = true;
        append = true;
        flags = O_CREAT;
        break;
    default: return nullptr;
    }
    bool text = true;
    for (const char* m = mode + 1; *m; ++m) {
        switch (*m) {
        case '+': can_read = can_write = true; break;
        case 'b': text = false; break;
        case 't': text = true; break;
        default: return nullptr;
        }
    }
    flags |= (can_read && can_write) ? O_RDWR : can_write ? O_WRONLY : O_RDONLY;
    DosPath p;
    if (!dos_resolve(path, p)) {
        errno = ENOENT;
        return nullptr;
    }
    struct stat st;
    if (can_write) dos_test_file_step();
    if (can_write && stat(p.host().c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
        // A read-only file is not opened for writing (even for root).
        errno = EACCES;
        return nullptr;
    }
    write_all_held();
    int fd;
    do {
        fd = ::open(p.host().c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EACCES;
        return nullptr;
    }
    auto* f = new DosFile;
    f->fd = fd;
    f->device = st.st_dev;
    f->inode = st.st_ino;
    f->text = text;
    f->can_read = can_read;
    f->can_write = can_write;
    f->append = append;
    open_streams().insert(f);
    if (flags & O_TRUNC) file_changed(f);
    return f;
}

int dos_fclose(DosFile* f) {
    if (!f) return DOS_EOF;
    if (f->printer) return 0;  // the printer stream stays open
    if (dropped_streams().erase(f)) {
        delete f;
        return DOS_EOF;
    }
    bool written = write_held(f);
    if (f->can_write) dos_test_file_step();
    open_streams().erase(f);
    int r = ::close(f->fd);
    delete f;
    return written && r == 0 ? 0 : DOS_EOF;
}

int dos_fgetc(DosFile* f) { return f ? get_char(f) : DOS_EOF; }

int dos_ungetc(int c, DosFile* f) {
    if (!f || c == DOS_EOF) return DOS_EOF;
    if (f->pushback.empty())
        f->unget_pos = f->last_read_start >= 0 ? f->last_read_start : (f->pos > 0 ? f->pos - 1 : 0);
    else if (f->unget_pos > 0) --f->unget_pos;
    f->pushback += char(c);
    f->last_read_start = -1;
    f->eof = false;
    return c & 0xFF;
}

int dos_fgets(std::string& line, int size, DosFile* f) {
    line.clear();
    if (!f || size <= 0) return DOS_EOF;
    while (int(line.size()) < size - 1) {
        int c = get_char(f);
        if (c == DOS_EOF) {
            if (line.empty()) return DOS_EOF;
            break;
        }
        line += char(c);
        if (c == '\n') break;
    }
    return 0;
}

int dos_fputc(int c, DosFile* f) {
    if (!f) return DOS_EOF;
    unsigned char b = static_cast<unsigned char>(c);
    return put_bytes(f, &b, 1) == 1 ? b : DOS_EOF;
}

int dos_fputs(const std::string& text, DosFile* f) {
    if (!f) return DOS_EOF;
    auto* data = reinterpret_cast<const unsigned char*>(text.data());
    return put_bytes(f, data, text.size()) == text.size() ? 0 : DOS_EOF;
}

size_t dos_fread(void* buffer, size_t size, size_t count, DosFile* f) {
    if (!f || size == 0 || count == 0) return 0;
    if (count > SIZE_MAX / size) return 0;
    size_t want = size * count;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    if (f->text || f->printer || !f->can_read) {
        while (got < want) {
            int c = get_char(f);
            if (c == DOS_EOF) break;
            out[got++] = static_cast<unsigned char>(c);
        }
        return got / size;
    }
    while (got < want && !f->pushback.empty()) out[got++] = static_cast<unsigned char>(get_char(f));
    while (got < want) {
        if (buffered(f)) {
            size_t off = size_t(f->pos - f->buffer_start);
            size_t n = std::min(want - got, f->buffer_len - off);
            std::memcpy(out + got, f->buffer + off, n);
            got += n;
            f->pos += long(n);
            continue;
        }
        if (want - got >= READ_BUFFER) {
            // A large read goes straight into the caller's buffer.
            ssize_t r = read_at(f, out + got, want - got, f->pos);
            if (r < 0) {
                f->error = true;
                break;
            }
            if (r == 0) {
                f->eof = true;
                break;
            }
            got += size_t(r);
            f->pos += long(r);
            continue;
        }
        int c = peek_raw(f);
        if (c == RAW_ERROR) break;
        if (c == RAW_EOF) {
            f->eof = true;
            break;
        }
    }
    f->last_read_start = -1;
    return got / size;
}

size_t dos_fwrite(const void* buffer, size_t size, size_t count, DosFile* f) {
    if (!f || size == 0 || count == 0) return 0;
    if (count > SIZE_MAX / size) return 0;
    size_t done = put_bytes(f, static_cast<const unsigned char*>(buffer), size * count);
    return done / size;
}

int dos_fprintf(DosFile* f, const char* format, ...) {
    if (!f) return -1;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (n < 0) {
        va_end(copy);
        return -1;
    }
    if (size_t(n) < sizeof small) {
        text.assign(small, size_t(n));
    } else {
        text.resize(size_t(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, copy);
        text.resize(size_t(n));
    }
    va_end(copy);
    auto* data = reinterpret_cast<const unsigned char*>(text.data());
    return put_bytes(f, data, text.size()) == text.size() ? n : -1;
}

int dos_fseek(DosFile* f, long offset, int whence) {
    if (!f || f->printer) return -1;
    long base;
    switch (whence) {
    case DOS_SEEK_SET: base = 0; break;
    case DOS_SEEK_CUR: base = dos_ftell(f); break;
    case DOS_SEEK_END: base = file_length(f); break;
    default: return -1;
    }
    if (base < 0) return -1;
    long target = base + offset;
    if (target < 0) return -1;
    f->pushback.clear();
    f->pos = target;
    f->eof = false;
    f->last_read_start = -1;
    return 0;
}

long dos_ftell(DosFile* f) {
    if (!f || f->printer) return -1;
    return f->pushback.empty() ? f->pos : f->unget_pos;
}

void dos_rewind(DosFile* f) {
    if (!f) return;
    dos_fseek(f, 0, DOS_SEEK_SET);
    f->error = false;
}

int dos_feof(DosFile* f) { return f && f->eof ? 1 : 0; }

int dos_ferror(DosFile* f) { return f && f->error ? 1 : 0; }

const char* dos_error_text() { return std::strerror(errno); }

int dos_fflush(DosFile* f) {
    // What the stream holds goes to the file, and what it read ahead is
    // dropped, so that the next read sees the disc as it is.
    if (!f) return DOS_EOF;
    drop_buffer(f);
    return write_held(f) ? 0 : DOS_EOF;
}

long dos_filelength(DosFile* f) {
    if (!f || f->printer) return -1;
    return file_length(f);
}

int dos_chsize(DosFile* f, long size) {
    if (!f || f->printer || size < 0 || !f->can_write) return -1;
    write_all_held();
    dos_test_file_step();
    int r;
    do {
        r = ftruncate(f->fd, off_t(size));
    } while (r != 0 && errno == EINTR);
    file_changed(f);
    return r == 0 ? 0 : -1;
}

namespace {

// The DOS printer stream as at start.
DosFile fresh_printer_stream() {
    DosFile f;
    f.printer = true;
    f.text = false;  // the printer stream is binary, as on the PC
    f.can_write = true;
    return f;
}

DosFile& printer_stream() {
    static DosFile prn = fresh_printer_stream();
    return prn;
}

void free_dropped_streams() {
    for (DosFile* f : dropped_streams()) delete f;
    dropped_streams().clear();
}

}  // namespace

DosFile* dos_stdprn() { return &printer_stream(); }

// The streams' descriptors are closed, nothing more is written, as when the
// process dies.
void dos_drop_all_streams() {
    for (DosFile* f : open_streams()) {
        ::close(f->fd);
        f->fd = -1;
        dropped_streams().insert(f);
    }
    open_streams().clear();
}

int dos_open_count() {
    int count = 0;
    for (DosFile* f : open_streams())
        if (!f->printer) ++count;
    return count;
}

void dos_flush_all() {
    for (DosFile* f : open_streams()) dos_fflush(f);
}

void dos_write_held() { write_all_held(); }

void dos_set_critical_handler(dos_critical_handler handler) { critical_handler = handler; }

const char* dos_critical_error_text() { return std::strerror(critical_error); }

void dos_files_reset() {
    dos_drop_all_streams();
    free_dropped_streams();
    printer_stream() = fresh_printer_stream();
    critical_handler = nullptr;
    critical_error = 0;
    dos_faults_reset();
}
