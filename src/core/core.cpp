// The program's spine: start-up in its fixed order, the main loop with its
// once-a-second work, the timer-tick and critical-error handlers, and the
// shutdown with the farewell line.
#include "core/core.h"

#include "base/format.h"
#include "base/state.h"
#include "core/command_keys.h"
#include "core/config.h"
#include "forward/forward.h"
#include "link/link.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "pms/beacon.h"
#include "pms/files.h"
#include "pms/listing.h"
#include "pms/msgbase.h"
#include "pms/session.h"
#include "pms/settings.h"
#include "screen/ansi.h"
#include "screen/colour.h"
#include "screen/colour_edit.h"
#include "screen/dialog.h"
#include "screen/help.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/window.h"
#include "script/script.h"
#include "script/timed.h"
#include "terminal/capture.h"
#include "terminal/heard.h"
#include "terminal/heard_file.h"
#include "terminal/heard_service.h"
#include "terminal/keyboard.h"
#include "terminal/monitor.h"
#include "terminal/received.h"
#include "terminal/screens.h"
#include "terminal/shell.h"
#include "tools/browser.h"
#include "tools/locator.h"
#include "tools/setup.h"
#include "tools/viewer.h"
#include "transfer/yapp.h"
#include "transfer/yapp_window.h"

namespace {

// Received bytes taken in one pass of the main loop before the keyboard is looked at.
constexpr size_t RECEIVED_RUN = 256;

// The main loop's state.
struct core_state {
    int16_t exit_requested = 0;       // the operator confirmed Alt-X
    int16_t exit_script_running = 0;  // the exit script has been started
    window* critical_error_box = nullptr;
    dos_vector saved_tick_vector = nullptr;  // the tick handler before ours
};
core_state core;

// The PMS's waits keep the main screen's live parts up to date, as the main
// loop does: the clock, and the connect bar, steady once its tune has played.
void screen_upkeep() {
    clock_refresh();
    connect_bar_settle();
}

// Hands the terminal in to the keyboard, the link, the PMS and the scripts:
// what each shows, processes and dispatches through the terminal and the
// command keys; the mail transfer to the PMS; and the directory browser to
// the file-name fields as their file picker.
void attach_terminal() {
    terminal_attach();
    input_browser_set(dir_browser_pick);
    pms_terminal = {
        terminal_show_char,
        terminal_show_text,
        [](uint8_t c) { ansi_write_char(terminal_window, c == '\r' ? '\n' : c); },
        history_add,
        process_received_line,
        command_key,
        history_key,
        terminal_key,
        screen_upkeep,
    };
    pms_forward = {mail_transfer};
    script_terminal = {
        capture_open,
        capture_end,
        run_command,
        [](const std::string& text) {
            terminal_keyboard.typeahead_buffer = text.substr(0, TYPEAHEAD_SIZE - 1);
            terminal_keyboard.typeahead_pos = 0;
        },
        typeahead_reset,
    };
}

// A key from the BIOS keyboard, waiting for it.
int bios_wait_key() {
    Regs r;
    r.set_ah(0);
    bios_int16(r);
    return r.al();
}

// Interrupt 24h: asks the operator whether to ignore or retry a failed disk
// or printer operation. Unattended, the answer is ignore, and the error goes
// to standard error in place of the box nobody would see.
int critical_error_handler() {
    if (!pc_attended()) {
        pc_error_write(format("vorn: disc or printer error (%s), ignored\n", dos_critical_error_text()));
        return CRITICAL_IGNORE;
    }
    window_open(core.critical_error_box, 10, 29);
    int answer = CRITICAL_IGNORE;
    for (;;) {
        int k = toupper(bios_wait_key());
        if (k == 'I' || k == 27) break;
        if (k == 'R') {
            answer = CRITICAL_RETRY;
            break;
        }
    }
    window_close(core.critical_error_box);
    return answer;
}

void build_critical_error_box() {
    core.critical_error_box = window_box(5, 23, colour_set.menu_text, colour_set.menu_border);
    window_print(core.critical_error_box, " System Error !! ", 1, 4, colour_set.menu_header);
    window_print(core.critical_error_box, "[I]gnore or [R]etry", 3, 3, colour_set.menu_text);
    dos_set_critical_handler(critical_error_handler);
}

// Creates count windows of rows x cols filled in attr.
void create_filled(uint8_t attr, std::initializer_list<window**> windows, int rows, int cols) {
    for (window** w : windows) *w = window_filled(rows, cols, attr);
}

// The directory of the program's own path, with its trailing separator.
std::string directory_of(const std::string& program) {
    size_t cut = program.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : program.substr(0, cut + 1);
}

void start_up(const std::vector<std::string>& argv) {
    attach_terminal();
    pc_outp(PORT_SPEAKER, static_cast<uint8_t>(pc_inp(PORT_SPEAKER) & ~0x03));
    cursor_save();
    colour_load_mono();
    program.cfg_name = "vorn.cfg";
    program.home_dir = directory_of(argv.empty() ? std::string() : argv[0]);
    // The start-up script is opened now and run once the screen and the
    // link are there, since its statements need them.
    read_options(argv);
    if (!script_run.script_file) script_open(program.home_dir + "script\\vorninit.scr");
    read_pms_config();
    clear_screen();
    if (colour_read_file() != 0) fatal_error("Missing File - VORN.CLR");
    ansi_reset();
    build_critical_error_box();
    read_main_config();
    heard_file_read();
    timed_events_init();
    core.saved_tick_vector = dos_getvect(0x1C);
    dos_setvect(0x1C, tick_handler);
    link_check_bpq();
    pc_delay(500);
    link_check_bpq();
    dos_tm now;
    dos_clock(now);
    screens.shown_time = {now.hour, now.minute, now.hundredths, now.second};
    main_screen_build();
    // An unattended station has nobody to read the start-up box: it goes on at once.
    if (pc_attended()) about_box();
    if (pms_configured) pms_beacon.pms_mail_waiting = static_cast<int16_t>(pms_mail_beacon());
    pms_show_mark();
    link_stream_setup(8, mh_stream());
    if (script_run.script_file) script_continue();
}

// True while read_key types keys out of the upload file or the type-ahead.
bool keys_typed_out() {
    return capture.upload_active || script_run.script_state == SCRIPT_REPLY || terminal_keyboard.typeahead_playing == 1;
}

// A key: Alt-X to the exit dialog, other command keys to their actions, TAB
// to the history view, the rest to the input line.
void key_pressed(int k) {
    if (k == KEY_ALT_X) core.exit_requested = static_cast<int16_t>(exit_dialog());
    else if (k < 0) command_key(-k);
    else if (!history_key(k)) terminal_key(k);
}

// The work of every second: the clock, a connection no line announced,
// the timed event, the heard-list service.
void once_a_second() {
    dos_tm now;
    dos_clock(now);
    if (screens.split_screen == 1) clock_update(now);
    received_watch_connection();
    if (timed_event_due(now)) timed_event_fire();
    script_check_timeout();
    std::string call;
    if (link_stream_query(call, mh_stream()) != 0) heard_list_service();
    heard_file_tick();
}

// Ticks until tick_count next holds a multiple of 18 and the once-a-second
// work is due (16 ticks across the wrap from 65520 to 0).
unsigned ticks_to_next_second() {
    unsigned ticks = 1;
    while (static_cast<uint16_t>(program.tick_count + ticks) % 18 != 0) ++ticks;
    return ticks;
}

// Waits in a pass that found nothing to do. Until the once-a-second work
// nothing can change but what arrives (a byte, a key) and what the connect
// tune does; while keys are typed out they come from the loop itself, and
// the next one may be a tick away.
void main_loop_idle() {
    if (keys_typed_out()) pc_idle();
    else pc_idle_ticks(ticks_to_next_second());
}

// One pass of the main loop; false when the program is to shut down.
bool main_loop_pass() {
    if (core.exit_script_running && !script_run.script_file) return false;
    // Received bytes are taken in runs, the keyboard looked at after each
    // run; while keys are typed from the type-ahead or an upload, a byte at a
    // time, so that a script's reply has ended before the answer to it is
    // matched.
    bool more = received_from_link(keys_typed_out() ? 1 : RECEIVED_RUN, keys_typed_out);
    int k = read_key();
    if (k != 0) key_pressed(k);
    if (program.tick_count % 18 == 0) once_a_second();
    if (core.exit_requested) {
        if (core.exit_script_running) return false;
        script_start(program.home_dir + "script\\vornexit.scr");
        if (!script_run.script_file) return false;
        core.exit_script_running = 1;
        core.exit_requested = 0;
    }
    connect_bar_settle();
    if (!more && k == 0) main_loop_idle();
    return true;
}

void shut_down() {
    link_stream_release(mh_stream());
    heard_file_write();
    if (screens.split_screen == 0) toggle_full_screen();
    for (window* w : {status_line, input_window, full_window, term_window_normal, term_window_tall, main_frame})
        window_destroy(w);
    for (window* saved : saved_screens) window_destroy(saved);
    dos_setvect(0x1C, core.saved_tick_vector);
    clear_screen();
    pc_console_write("Ok, bye bye .....\n");
}

// Every module's reset, from the bottom of the program up. The build checks
// that each module reset a header declares is entered here
// (cmake/check_resets.cmake).
constexpr void (*MODULE_RESETS[])() = {
    // base
    state_reset,
    settings_reset,
    // screen
    ansi_interpreters_reset,
    colour_reset,
    colour_edit_reset,
    dialog_reset,
    menu_reset,
    // link
    link_reset,
    // transfer
    yapp_reset,
    yapp_window_reset,
    // pms
    pms_settings_reset,
    pms_msgbase_reset,
    pms_listing_reset,
    pms_beacon_reset,
    pms_session_reset,
    pms_io_reset,
    pms_files_reset,
    // forward
    forward_reset,
    // script
    script_reset,
    timed_reset,
    // terminal
    capture_reset,
    terminal_keyboard_reset,
    heard_reset,
    monitor_reset,
    heard_file_reset,
    received_reset,
    screens_reset,
    // tools
    locator_reset,
    setup_reset,
    viewer_reset,
    // core
    command_keys_reset,
    // last: the windows every module has let go of
    window_reset,
};

}  // namespace

// The main screen: frame, status line, terminal windows and input pane.
void main_screen_build() {
    for (window*& saved : saved_screens) create_filled(colour_set.swap_text, {&saved}, 25, 80);
    create_filled(colour_set.main_text, {&main_frame}, 25, 80);
    create_filled(colour_set.main_text, {&status_line}, 1, 80);
    {
        fill_attr_scope fill(colour_set.main_border);
        window_draw_box(main_frame, 1, 1, 5, 80);
        window_draw_line(main_frame, 17, 1, 17, 80);
        window_draw_line(main_frame, 19, 1, 19, 80);
        window_draw_line(main_frame, 1, 10, 3, 10);
        window_draw_line(main_frame, 1, 71, 3, 71);
        window_draw_line(main_frame, 3, 1, 3, 80);
    }
    window_open(main_frame, 1, 1);
    window_open(status_line, 18, 1);
    window_print(main_frame, "VORN Driver Program  Version 1.40  10/08/91", 2, 11, colour_set.main_title);
    window_print(main_frame, "00:00:00", 2, 2, colour_set.time_text);
    window_print(main_frame, "AF1-Help", 2, 72, colour_set.time_text);
    window_print(status_line, "Printer:", 1, 65, colour_set.main_text);
    window_print(status_line, "Spool:", 1, 40, colour_set.main_text);
    window_print(status_line, "Terminal Driver", 1, 3, colour_set.main_text);
    window_print(status_line, ">OFF>", 1, 74, colour_set.flag_text);
    window_print(status_line, ">OFF>", 1, 47, colour_set.flag_text);
    window_print(status_line, "\x0E", 1, 37, colour_set.main_text);
    window_print(main_frame, "Connected To ", 4, 2, colour_set.connect_text);
    window_print(main_frame, std::string(64, ' '), 4, 16, colour_set.connect_text);
    {
        fill_attr_scope fill(colour_set.main_border);
        window_draw_line(main_frame, 3, 15, 5, 15);
    }
    create_filled(colour_set.tnc_text, {&term_window_normal}, 11, 80);
    create_filled(colour_set.tnc_text, {&term_window_tall}, 13, 80);
    create_filled(colour_set.tnc_text, {&full_window}, 24, 80);
    terminal_window = term_window_normal;
    terminal_window->cur_row = static_cast<int16_t>(terminal_window->rows - 1);
    window_open(terminal_window, 6, 1);
    create_filled(colour_set.user_text, {&input_pane}, 5, 80);
    input_window = input_pane;
    input_window->cur_row = static_cast<int16_t>(input_window->rows - 1);
    window_open(input_window, 20, 1);
    window_goto(input_window, 5, 1);
    window_print(main_frame,
                 "\xB3"
                 "F1 : Capture\xB3"
                 "F2 : ASCII Send\xB3"
                 "F3 : Pause\xB3"
                 "F4 : Bin Recv\xB3"
                 "F5 : Bin Send\xB3"
                 "F9 : Shell\xB3",
                 25, 1, colour_set.help_bar);
}

void tick_handler() {
    ++program.wait_ticks;
    ++program.tick_count;
    if (core.saved_tick_vector) core.saved_tick_vector();
}

int vorn_main(const std::vector<std::string>& argv) {
    start_up(argv);
    while (main_loop_pass()) {
    }
    shut_down();
    return 0;
}

void program_reset() {
    core = {};
    for (void (*reset)() : MODULE_RESETS) reset();
    attach_terminal();
}
