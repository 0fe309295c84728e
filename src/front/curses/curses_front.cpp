// The curses front end.
//
// Video memory is drawn through the damage tracker, so only changed cells
// reach curses, and curses itself sends only what the terminal lacks. Keys are
// read as raw bytes from standard input and decoded by KeyDecoder, so that the
// BIOS words come from one table whatever the terminal. Signals only write
// their number into a pipe; the work is done at the next service.
#define _XOPEN_SOURCE_EXTENDED 1
#define NCURSES_WIDECHAR 1

#include "front/curses/curses_front.h"

#include <curses.h>  // last: its macros (erase, move, clear) would spoil other headers
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "front/curses/cp437.h"
#include "platform/process.h"

namespace {

constexpr uint64_t REFRESH_INTERVAL_MS = 16;  // at most 60 refreshes a second
constexpr size_t PENDING_KEYS_MAX = 4096;     // a long paste, but not without end
constexpr size_t INPUT_READ_BYTES = 4096;     // the terminal's input taken in one service
constexpr uint16_t CURSOR_HIDDEN = 0x0F0F;

static_assert(KEY_NO_DEADLINE == PC_NEVER);

// xterm: Alt sends ESC before the key (rather than setting the eighth bit);
// the setting is saved first and restored at the end. Other terminals ignore it.
constexpr char MODES_ON[] = "\033[?1036s\033[?1036h";
constexpr char MODES_OFF[] = "\033[?1036r";

// Signals that end the program through pc_exit, and the resize signal.
constexpr int caught_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH};
// Signals after which the terminal is restored at once and the signal goes on.
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE};

// Process-wide state: there is one terminal, and signal handlers can reach
// nothing else.
int signal_pipe[2] = {-1, -1};
struct sigaction saved_caught[std::size(caught_signals)];
struct sigaction saved_fatal[std::size(fatal_signals)];
struct termios saved_tty;
bool tty_saved = false;
char reset_text[512];  // what puts the terminal back, written by the fatal handler
size_t reset_length = 0;
SCREEN* curses_screen = nullptr;
CursesFront* active_front = nullptr;

// Writes all of text to fd, retrying after signals; usable in a signal handler.
void write_all(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// Notes a signal for the next service.
extern "C" void on_caught_signal(int sig) {
    int saved_errno = errno;
    unsigned char byte = static_cast<unsigned char>(sig);
    if (write(signal_pipe[1], &byte, 1) < 0) {
        // The pipe is full: the signals already in it will end the program.
    }
    errno = saved_errno;
}

// Puts the terminal back as it was before the program took it, then lets the
// signal go on to whatever handled it before (by default: the end of the program).
extern "C" void on_fatal_signal(int sig, siginfo_t* info, void*) {
    if (tty_saved) tcsetattr(0, TCSANOW, &saved_tty);
    write_all(1, reset_text, reset_length);
    for (size_t i = 0; i < std::size(fatal_signals); ++i)
        if (fatal_signals[i] == sig) sigaction(sig, &saved_fatal[i], nullptr);
    // A fault repeats when the handler returns; a sent signal must be sent again.
    if (info == nullptr || info->si_code <= 0) raise(sig);
}

void install_handlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_caught_signal;
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(caught_signals); ++i) sigaction(caught_signals[i], &action, &saved_caught[i]);
    struct sigaction fatal {};
    sigemptyset(&fatal.sa_mask);
    fatal.sa_sigaction = on_fatal_signal;
    fatal.sa_flags = SA_SIGINFO;
    for (size_t i = 0; i < std::size(fatal_signals); ++i) sigaction(fatal_signals[i], &fatal, &saved_fatal[i]);
}

void restore_handlers() {
    for (size_t i = 0; i < std::size(caught_signals); ++i) sigaction(caught_signals[i], &saved_caught[i], nullptr);
    for (size_t i = 0; i < std::size(fatal_signals); ++i) sigaction(fatal_signals[i], &saved_fatal[i], nullptr);
}

void close_signal_pipe() {
    for (int& fd : signal_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

// Adds a terminfo string to the reset text, unless it is missing or padded.
void add_reset_capability(const char* name) {
    const char* text = tigetstr(name);
    if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return;
    if (std::strstr(text, "$<") != nullptr) return;
    size_t length = std::strlen(text);
    if (reset_length + length > sizeof reset_text) return;
    std::memcpy(reset_text + reset_length, text, length);
    reset_length += length;
}

// Prepares what the fatal handler writes: normal attributes, a visible cursor,
// the terminal's own screen, xterm's Alt setting back.
void build_reset_text() {
    reset_length = 0;
    add_reset_capability("sgr0");
    add_reset_capability("cnorm");
    add_reset_capability("rmcup");
    size_t length = std::strlen(MODES_OFF);
    std::memcpy(reset_text + reset_length, MODES_OFF, length);
    reset_length += length;
}

// Characters are read and shown as UTF-8: the terminal's own locale when it
// is UTF-8, otherwise C.UTF-8. Only the character type is set, so that the
// program's number formats stay those of the C locale.
void use_utf8_characters() {
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The terminal is released on every way out of the program.
void release_at_exit() {
    if (active_front != nullptr) active_front->shutdown();
}

// The curses colour of a BIOS colour: red and blue change places.
short curses_colour(int bios) { return static_cast<short>((bios & 1) << 2 | (bios & 2) | (bios & 4) >> 2); }

// The colour pair of a foreground and background; black on black, which would
// be pair 0 (the terminal's default colours), comes after all the others.
short pair_of(int fg, int bg, const CursesPalette& palette) {
    int n = fg * 8 + bg;
    if (n == 0) n = (palette.bright ? 16 : 8) * 8;
    return static_cast<short>(n);
}

// Sets up the colour pairs for every foreground and background colour.
CursesPalette init_palette() {
    CursesPalette palette;
    if (!has_colors() || start_color() == ERR) return palette;
    palette.colour = true;
    palette.bright = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
    int foregrounds = palette.bright ? 16 : 8;
    palette.black_pair = COLOR_PAIRS > foregrounds * 8;
    for (int fg = 0; fg < foregrounds; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
            short pair = pair_of(fg, bg, palette);
            if (pair < COLOR_PAIRS) init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
        }
    }
    return palette;
}

// How a cell shows: curses attributes, colour pair, or a blank (invisible text).
struct CellStyle {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    bool blank = false;
};

// A colour attribute: background, foreground (bright through the colour or
// bold), blink.
CellStyle colour_style(uint8_t attr, const CursesPalette& palette) {
    CellStyle style;
    int fg = curses_colour(attr & 7);
    int bg = curses_colour(attr >> 4 & 7);
    bool bright = (attr & 0x08) != 0;
    if (attr & 0x80) style.attrs |= A_BLINK;
    if (bright && palette.bright) {
        fg += 8;
    } else if (bright) {
        style.attrs |= A_BOLD;
    }
    style.pair = pair_of(fg, bg, palette);
    if (fg == 0 && bg == 0 && !palette.black_pair) {
        // No pair is left for black on black: white on black, dim or blank.
        style.pair = pair_of(COLOR_WHITE, COLOR_BLACK, palette);
        if (bright) {
            style.attrs = (style.attrs & ~A_BOLD) | A_DIM;
        } else {
            style.blank = true;
        }
    }
    return style;
}

// A monochrome attribute, as the monochrome adapter shows it: 00h invisible,
// 70h inverse, 01h underlined, bit 3 bold, bit 7 blink; grey on black. On a
// terminal without colours every background but black shows as inverse.
CellStyle mono_style(uint8_t attr, bool mono_adapter, const CursesPalette& palette) {
    CellStyle style;
    int fg = attr & 7;
    int bg = attr >> 4 & 7;
    if (palette.colour) style.pair = pair_of(COLOR_WHITE, COLOR_BLACK, palette);
    if (fg == 0 && bg == 0) {
        style.blank = true;
        return style;
    }
    if (attr & 0x08) style.attrs |= A_BOLD;
    if (attr & 0x80) style.attrs |= A_BLINK;
    if (mono_adapter ? (fg == 0 && bg == 7) : bg != 0) {
        style.attrs |= A_REVERSE;
    } else if (mono_adapter && fg == 1 && bg == 0) {
        style.attrs |= A_UNDERLINE;
    }
    return style;
}

// The cursor as the terminal should show it: hidden for 0F0Fh, for a shape
// with bit 5 of its start line set or a start line below the end line, and off
// the screen.
CursorState cursor_of(const PcScreenState& screen) {
    int start = screen.cursor_shape >> 8;
    int end = screen.cursor_shape & 0xFF;
    bool visible = screen.cursor_shape != CURSOR_HIDDEN && (start & 0x20) == 0 && (start & 0x1F) <= (end & 0x1F) &&
                   screen.cursor_row >= 0 && screen.cursor_row < VIDEO_ROWS && screen.cursor_col >= 0 &&
                   screen.cursor_col < VIDEO_COLS;
    if (!visible) return {0, 0, false};
    return {screen.cursor_row, screen.cursor_col, true};
}

// Whether the wait found anything (input, a hang-up, an error) on the
// descriptor fd that poll_fds put at index.
bool poll_found(const std::vector<pollfd>& fds, size_t index, int fd) {
    return index < fds.size() && fds[index].fd == fd && fds[index].revents != 0;
}

}  // namespace

CursesFront::~CursesFront() { shutdown(); }

bool CursesFront::start() {
    if (active_front != nullptr || !isatty(0) || !isatty(1)) return false;
    use_utf8_characters();
    tty_saved = tcgetattr(0, &saved_tty) == 0;
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    // Before curses starts, so that it leaves these signals to us.
    install_handlers();
    write_all(1, MODES_ON, std::strlen(MODES_ON));
    curses_screen = newterm(nullptr, stdout, stdin);
    if (curses_screen == nullptr) {
        write_all(1, MODES_OFF, std::strlen(MODES_OFF));
        restore_handlers();
        close_signal_pipe();
        return false;
    }
    set_term(curses_screen);
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);  // keys are decoded from the raw bytes
    typeahead(-1);          // and input waiting must not hold back a refresh
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    palette_ = init_palette();
    build_reset_text();
    static bool exit_hook = false;
    if (!exit_hook) exit_hook = std::atexit(release_at_exit) == 0;
    active_front = this;
    active_ = true;
    resize_pending_ = true;
    diff_.invalidate();
    return true;
}

void CursesFront::before_wait() {
    if (!active_) return;
    uint64_t now = pc_millis();
    if (now < next_refresh_ms_) {
        refresh_deferred_ = true;
        return;
    }
    refresh_deferred_ = false;
    if (resize_pending_) take_size();
    if (too_small_ || !draw_screen(pc_screen())) return;
    refresh();
    next_refresh_ms_ = now + REFRESH_INTERVAL_MS;
}

// Takes the terminal's size after a resize (or a program that ran) and
// repaints everything; a terminal below 80 x 25 gets a line saying so.
void CursesFront::take_size() {
    resize_pending_ = false;
    struct winsize size {};
    if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) resizeterm(size.ws_row, size.ws_col);
    int rows = getmaxy(stdscr);
    int cols = getmaxx(stdscr);
    clearok(curscr, TRUE);
    erase();
    diff_.invalidate();
    too_small_ = rows < VIDEO_ROWS || cols < VIDEO_COLS;
    if (!too_small_) return;
    char line[80];
    std::snprintf(line, sizeof line, "terminal too small: %d x %d needed (now %d x %d)", VIDEO_COLS, VIDEO_ROWS, cols,
                  rows);
    mvaddnstr(0, 0, line, cols);
    curs_set(0);
    refresh();
}

// Draws the cells and the cursor that changed; false when nothing did.
bool CursesFront::draw_screen(const PcScreenState& screen) {
    if (screen.video_mode != drawn_mode_) {
        diff_.invalidate();
        drawn_mode_ = screen.video_mode;
    }
    std::vector<CellRun> runs = diff_.update(screen.cells);
    for (const CellRun& run : runs) draw_run(screen, run);
    CursorState cursor = cursor_of(screen);
    bool cursor_changed = diff_.update_cursor(cursor);
    if (runs.empty() && !cursor_changed) return false;
    if (cursor.visible) move(cursor.row, cursor.col);
    curs_set(cursor.visible ? 1 : 0);
    return true;
}

// Draws one run of cells: CP437 glyphs in their attributes.
void CursesFront::draw_run(const PcScreenState& screen, const CellRun& run) {
    bool mono = screen.video_mode == 7 || !palette_.colour;
    cchar_t line[VIDEO_COLS];
    for (int i = 0; i < run.count; ++i) {
        uint16_t cell = screen.cells[run.row * VIDEO_COLS + run.col + i];
        uint8_t attr = static_cast<uint8_t>(cell >> 8);
        CellStyle style = mono ? mono_style(attr, screen.video_mode == 7, palette_) : colour_style(attr, palette_);
        wchar_t text[2] = {L' ', L'\0'};
        if (!style.blank) text[0] = static_cast<wchar_t>(cp437_to_unicode(static_cast<uint8_t>(cell & 0xFF)));
        setcchar(&line[i], text, style.attrs, style.pair, nullptr);
    }
    mvadd_wchnstr(run.row, run.col, line, run.count);
}

uint64_t CursesFront::next_due() const {
    uint64_t due = decoder_.deadline();
    if (!pending_keys_.empty() && pc_key_count() < PC_KEY_BUFFER_KEYS) due = 0;
    if (refresh_deferred_) due = std::min(due, next_refresh_ms_);
    return due;
}

void CursesFront::poll_fds(std::vector<pollfd>& fds) {
    if (!active_) return;
    input_slot_ = fds.size();
    fds.push_back({0, POLLIN, 0});
    fds.push_back({signal_pipe[0], POLLIN, 0});
}

// The main wait is the only poll: service reads only what it found ready. A
// wait that a signal cut short found nothing, and the next one finds the
// input and the pipe ready at once.
void CursesFront::polled(const std::vector<pollfd>& fds) {
    if (!active_) return;
    input_ready_ = poll_found(fds, input_slot_, 0);
    signals_ready_ = poll_found(fds, input_slot_ + 1, signal_pipe[0]);
}

void CursesFront::service(uint64_t now_ms) {
    if (!active_) return;
    if (signals_ready_) read_signals();
    if (input_ready_) read_input(now_ms);
    signals_ready_ = input_ready_ = false;
    decoder_.expire(now_ms, pending_keys_);
    push_keys();
}

// Acts on the signals noted since the last service: a resize is drawn at the
// next wait, a request to end ends the program through its normal way out.
void CursesFront::read_signals() {
    unsigned char signals[32];
    int end_signal = 0;
    ssize_t n;
    while ((n = read(signal_pipe[0], signals, sizeof signals)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (signals[i] == SIGWINCH) {
                resize_pending_ = true;
            } else if (end_signal == 0) {
                end_signal = signals[i];
            }
        }
    }
    if (end_signal != 0) pc_exit(128 + end_signal);
}

// Reads the bytes the terminal has sent, which the wait found ready, and
// decodes them; bytes past one read's worth end the next wait at once. A
// terminal that has gone away ends the program as a hang-up would.
void CursesFront::read_input(uint64_t now_ms) {
    unsigned char bytes[INPUT_READ_BYTES];
    ssize_t n = read(0, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) pc_exit(128 + SIGHUP);
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(bytes[i], now_ms, pending_keys_);
    if (pending_keys_.size() > PENDING_KEYS_MAX) pending_keys_.resize(PENDING_KEYS_MAX);
}

// Moves decoded keys into the BIOS buffer while it has room.
void CursesFront::push_keys() {
    size_t pushed = 0;
    while (pushed < pending_keys_.size() && pc_key_push(pending_keys_[pushed])) ++pushed;
    pending_keys_.erase(pending_keys_.begin(), pending_keys_.begin() + static_cast<long>(pushed));
}

int CursesFront::run_program(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    if (active_) {
        def_prog_mode();
        endwin();
        write_all(1, MODES_OFF, std::strlen(MODES_OFF));
    }
    int status = process_run(argv, "", true);
    if (active_) {
        write_all(1, MODES_ON, std::strlen(MODES_ON));
        reset_prog_mode();
        resize_pending_ = true;  // repaints everything, at the size the terminal has now
        next_refresh_ms_ = 0;
    }
    return status;
}

void CursesFront::bell() {
    if (active_) {
        beep();
    } else {
        write_all(1, "\a", 1);
    }
}

void CursesFront::console_text(const std::string& text) {
    if (active_) {
        console_ += text;
    } else {
        write_all(1, text.data(), text.size());
    }
}

void CursesFront::shutdown() {
    if (active_) {
        active_ = false;
        endwin();
        write_all(1, MODES_OFF, std::strlen(MODES_OFF));
        delscreen(curses_screen);
        curses_screen = nullptr;
        restore_handlers();
        close_signal_pipe();
        active_front = nullptr;
    }
    write_all(1, console_.data(), console_.size());
    console_.clear();
}
