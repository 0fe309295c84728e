// The script interpreter: statements run one after the other straight from
// the open file until one has to wait; received characters and lines end the
// waits. A jump is a search from the top of the file, a loop and the IF
// branches of a SCAN are file positions.
#include "script/script.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "base/state.h"
#include "forward/forward.h"
#include "link/link.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "pms/listing.h"
#include "screen/error_box.h"

script_run_state script_run;
ScriptTerminal script_terminal = {
    [](const std::string&) { return 0; }, [] {}, [](const std::string&) {}, [](const std::string&) {}, [] {},
};

namespace {

constexpr int LINE_SIZE = 256;  // statements are read 255 characters at a time
constexpr size_t MATCH_LINE_MAX = 255;
constexpr size_t SCAN_ENTRIES = 9;    // IF lines one SCAN waits for
constexpr size_t READ_LIST_MAX = 99;  // message numbers one READ collects

// What the interpreter does after a statement.
enum outcome { GO_ON, WAIT, ENDED };

// Reads the next statement line into line: at most 255 characters, the line
// end and then leading spaces (not tabs) removed, empty lines skipped. False
// at the end of the file.
bool read_script_line(std::string& line) {
    for (;;) {
        if (dos_fgets(line, LINE_SIZE, script_run.script_file) == DOS_EOF) return false;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        line.erase(0, line.find_first_not_of(' '));
        if (!line.empty()) return true;
    }
}

// Shows the error and ends the script. An unattended station has nobody to
// press the key the box waits for: the error goes to standard error instead.
outcome script_error(const char* message) {
    if (pc_attended()) error_box(message);
    else pc_error_write(format("vorn: script error: %s\n", message));
    script_stop();
    return ENDED;
}

// Goes on after the line ":" label, searched for from the top of the file;
// the first such line counts.
outcome go_to_label(const std::string& label) {
    std::string target = ":" + label, line;
    dos_rewind(script_run.script_file);
    while (read_script_line(line))
        if (line == target) return GO_ON;
    return script_error("Missing GOTO Label In Script File");
}

// Reads on to the ENDSCAN that closes the SCAN being read, handing each line
// of that SCAN's own level to at_top, which returns false when it has ended
// the script.
template <class Handler>
outcome read_to_endscan(Handler at_top) {
    int nesting = 1;
    std::string line;
    while (read_script_line(line)) {
        if (line == "SCAN") {
            ++nesting;
        } else if (line == "ENDSCAN") {
            if (--nesting == 0) return GO_ON;
        } else if (nesting == 1 && !at_top(line)) {
            return ENDED;
        }
    }
    return script_error("Malformed SCAN In Script File");
}

// The first number of a received line (after leading blanks), 0 when there is none.
long leading_number(const std::string& line) {
    size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || !isdigit(static_cast<unsigned char>(line[at]))) return 0;
    return strtol(line.c_str() + at, nullptr, 10);
}

// The first log file "%slog\\%s.%03d" of the name that does not exist yet.
std::string new_log_path(const std::string& name) {
    for (int n = 1;; ++n) {
        std::string path = format("%slog\\%s.%03d", program.home_dir.c_str(), name.c_str(), n);
        DosFile* f = dos_fopen(path, "r");
        if (!f) return path;
        dos_fclose(f);
    }
}

// ---- The statements ----------------------------------------------------------------

outcome stop_statement(const std::string&) {
    script_stop();
    return ENDED;
}

// The text is typed as if keyed; the script goes on when it is used up.
outcome reply_statement(const std::string& text) {
    forward_said(text);
    script_terminal.typeahead_set(text);
    script_run.script_state = SCRIPT_REPLY;
    return WAIT;
}

outcome display_statement(const std::string& text) {
    send_text(text, SEND_LOCAL);
    return GO_ON;
}

outcome print_statement(const std::string& text) {
    send_text(text, SEND_PRINTER);
    return GO_ON;
}

outcome when_statement(const std::string& text) {
    script_run.script_pattern = text;
    script_run.script_state = SCRIPT_WHEN;
    return WAIT;
}

// READ prompt,field,...: collects message numbers until the prompt comes.
outcome read_statement(const std::string& argument) {
    script_run.script_pattern = argument;
    script_run.read_list.clear();
    script_run.read_index = 0;
    script_run.script_state = SCRIPT_READ;
    return WAIT;
}

outcome goto_statement(const std::string& label) { return go_to_label(label); }

// SCAN: notes the IF lines of its own level and waits for one of their texts.
outcome scan_statement(const std::string&) {
    script_run.scan_table.clear();
    outcome read = read_to_endscan([](const std::string& line) {
        if (!line.starts_with("IF ")) return true;
        if (script_run.scan_table.size() == SCAN_ENTRIES) {
            script_error("Too many IF's In Script File");
            return false;
        }
        script_run.scan_table.push_back({line.substr(3), dos_ftell(script_run.script_file)});
        return true;
    });
    if (read != GO_ON) return read;
    script_run.script_state = SCRIPT_SCAN;
    return script_run.scan_table.empty() ? GO_ON : WAIT;
}

// An IF reached in sequence ends the lines of the IF that matched: on after
// the ENDSCAN of its SCAN.
outcome if_statement(const std::string&) {
    return read_to_endscan([](const std::string&) { return true; });
}

// An ENDSCAN reached in sequence is passed over.
outcome endscan_statement(const std::string&) { return GO_ON; }

outcome do_statement(const std::string&) {
    if (script_run.do_depth == DO_LEVELS) return script_error("DO's Nested Too Deep In Script File");
    script_run.do_stack[++script_run.do_depth] = dos_ftell(script_run.script_file);
    return GO_ON;
}

outcome until_statement(const std::string& text) {
    if (script_run.do_depth == 0) return script_error("No DO In Script File");
    script_run.script_pattern = text;
    script_run.script_state = SCRIPT_UNTIL;
    return WAIT;
}

// LOG name: received text captured into the next free numbered log file.
outcome log_statement(const std::string& name) {
    script_terminal.capture_end();
    script_terminal.capture_open(new_log_path(name));
    return GO_ON;
}

outcome endlog_statement(const std::string&) {
    script_terminal.capture_end();
    return GO_ON;
}

// COLLECT list,label: the messages waiting for the list, or on at the label.
outcome collect_statement(const std::string& argument) {
    size_t comma = argument.find(',');
    if (comma == std::string::npos) return script_error("No GOTO label In COLLECT");
    pms_listing.found_count = 0;
    if (forward_base_present()) pms_find_messages(argument.substr(0, comma));
    return pms_listing.found_count > 0 ? GO_ON : go_to_label(argument.substr(comma + 1));
}

outcome forward_statement(const std::string& text) {
    if (pms_listing.found_count < 1) return script_error("Nothing COLLECT'ed");
    forward_collected(text);
    return GO_ON;
}

// REVERSE label: the BBS's mail for us; on at the label when the link failed.
outcome reverse_statement(const std::string& argument) {
    size_t start = argument.find_first_not_of(' ');
    if (start == std::string::npos) return script_error("No GOTO label In REVERSE");
    return reverse_forward() == 1 ? go_to_label(argument.substr(start)) : GO_ON;
}

// TIMEOUT minutes label: every later wait that sees nothing it waits for
// in that time goes on at the label; 0 minutes waits for ever again.
outcome timeout_statement(const std::string& argument) {
    size_t digits = std::min(argument.find_first_not_of("0123456789"), argument.size());
    if (digits == 0 || digits > 5) return script_error("Unrecognised Command In Script File");
    size_t label = argument.find_first_not_of(' ', digits);
    if (label == std::string::npos || argument[digits] != ' ') return script_error("No GOTO label In TIMEOUT");
    script_run.script_timeout = {std::strtoull(argument.c_str(), nullptr, 10) * 60'000, argument.substr(label)};
    return GO_ON;
}

outcome run_statement(const std::string& command) {
    script_terminal.run_command(command);
    return GO_ON;
}

// A statement: its keyword, whether the keyword is the whole line (else the
// argument is the rest of the line after it), and what it does.
struct statement {
    const char* keyword;
    bool whole_line;
    outcome (*run)(const std::string& argument);
};

const statement STATEMENTS[] = {
    {"STOP", true, stop_statement},
    {"REPLY ", false, reply_statement},
    {"DISPLAY ", false, display_statement},
    {"PRINT ", false, print_statement},
    {"WHEN ", false, when_statement},
    {"READ ", false, read_statement},
    {"GOTO ", false, goto_statement},
    {"SCAN", true, scan_statement},
    {"IF ", false, if_statement},
    {"ENDSCAN", true, endscan_statement},
    {"DO", true, do_statement},
    {"UNTIL ", false, until_statement},
    {"LOG ", false, log_statement},
    {"ENDLOG", true, endlog_statement},
    {"COLLECT ", false, collect_statement},
    {"FORWARD ", false, forward_statement},
    {"REVERSE ", false, reverse_statement},
    {"RUN ", false, run_statement},
    {"TIMEOUT ", false, timeout_statement},
};

// Carries out one statement line; comments and labels are passed over.
outcome carry_out(const std::string& line) {
    if (line[0] == ';' || line[0] == ':') return GO_ON;
    for (const statement& s : STATEMENTS) {
        std::string_view keyword = s.keyword;
        if (s.whole_line ? line == keyword : line.starts_with(keyword)) return s.run(line.substr(keyword.size()));
    }
    return script_error("Unrecognised Command In Script File");
}

// READ before its prompt: the number of a line holding one of the fields
// (comma-separated, after the prompt), the first field found counting.
void read_collect(const std::string& line, const std::string& fields) {
    size_t at = 0;
    while (at <= fields.size()) {
        size_t comma = fields.find(',', at);
        std::string field = fields.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!field.empty() && line.find(field) != std::string::npos) {
            if (script_run.read_list.size() < READ_LIST_MAX) script_run.read_list.push_back(leading_number(line));
            return;
        }
        if (comma == std::string::npos) return;
        at = comma + 1;
    }
}

// READ at a prompt: asks for the next collected message, as typed, or goes
// on with the script when all have been asked for.
void read_out() {
    if (script_run.read_index == script_run.read_list.size()) {
        script_run.read_list.clear();
        script_run.read_index = 0;
        script_continue();
        return;
    }
    send_text(format("R %ld^M", script_run.read_list[script_run.read_index++]), SEND_TYPED);
}

}  // namespace

bool script_open(const std::string& path) {
    script_stop();
    script_run.script_file = dos_fopen(path, "rt");
    script_run.script_timeout = {};
    return script_run.script_file != nullptr;
}

void script_start(const std::string& path) {
    if (script_open(path)) script_continue();
}

void script_stop() {
    if (script_run.script_file) dos_fclose(script_run.script_file);
    script_run.script_file = nullptr;
    script_run.script_state = SCRIPT_NONE;
}

void script_continue() {
    for (;;) {
        script_terminal.typeahead_reset();
        script_run.script_state = SCRIPT_NONE;
        if (!script_run.script_file) return;
        if (dos_ftell(script_run.script_file) == 0) script_run.do_depth = 0;
        if (!read_script_line(script_run.script_line)) {
            script_stop();
            return;
        }
        if (carry_out(script_run.script_line) == GO_ON) continue;
        if (!script_run.loop_repeating) script_run.wait_began = pc_millis();
        return;
    }
}

void script_match_char(uint8_t c) {
    if (c == '\r') {
        script_run.match_line.clear();
        return;
    }
    if (script_run.match_line.size() >= MATCH_LINE_MAX) return;
    script_run.match_line += static_cast<char>(c);
    if (script_run.script_state == SCRIPT_NONE) return;
    // Each test takes the state as the one before left it, so that a wait
    // that follows at once sees the same character.
    if (script_run.script_state == SCRIPT_WHEN && script_run.match_line.ends_with(script_run.script_pattern))
        script_continue();
    if (script_run.script_state == SCRIPT_SCAN) {
        auto hit = std::find_if(script_run.scan_table.begin(), script_run.scan_table.end(),
                                [](const scan_entry& entry) { return script_run.match_line.ends_with(entry.text); });
        if (hit != script_run.scan_table.end()) {
            dos_fseek(script_run.script_file, hit->position, DOS_SEEK_SET);
            script_continue();
        }
    }
    if (script_run.script_state == SCRIPT_UNTIL) {
        bool ended = script_run.match_line.ends_with(script_run.script_pattern);
        if (ended) --script_run.do_depth;
        else dos_fseek(script_run.script_file, script_run.do_stack[script_run.do_depth], DOS_SEEK_SET);
        script_run.loop_repeating = !ended;
        script_continue();
        script_run.loop_repeating = false;
    }
}

bool script_watches_chars() {
    int16_t state = script_run.script_state;
    return state == SCRIPT_WHEN || state == SCRIPT_SCAN || state == SCRIPT_UNTIL;
}

void script_match_text(std::string_view text) {
    if (script_watches_chars()) {
        for (char c : text) script_match_char(static_cast<uint8_t>(c));
        return;
    }
    // A line end clears the line: what follows the last one is collected.
    if (text.find('\r') != std::string_view::npos) {
        script_run.match_line.clear();
        text.remove_prefix(text.rfind('\r') + 1);
    }
    size_t room = MATCH_LINE_MAX - std::min(script_run.match_line.size(), MATCH_LINE_MAX);
    script_run.match_line.append(text.substr(0, room));
}

void script_match_line(const std::string& line) {
    forward_heard(line);
    if (script_run.script_state != SCRIPT_READ && script_run.script_state != SCRIPT_READ_OUT) return;
    size_t comma = script_run.script_pattern.find(',');
    std::string prompt = script_run.script_pattern.substr(0, comma);
    bool at_prompt = line.starts_with(prompt);
    if (script_run.script_state == SCRIPT_READ) {
        if (!at_prompt) {
            if (comma != std::string::npos) read_collect(line, script_run.script_pattern.substr(comma + 1));
            return;
        }
        script_run.script_state = SCRIPT_READ_OUT;
        script_run.read_index = 0;
    }
    if (!at_prompt) return;
    script_run.wait_began = pc_millis();
    read_out();
}

void script_check_timeout() {
    bool waiting = script_run.script_state != SCRIPT_NONE && script_run.script_state != SCRIPT_REPLY;
    if (!script_run.script_file || !waiting || script_run.script_timeout.ms == 0 ||
        pc_millis() - script_run.wait_began < script_run.script_timeout.ms)
        return;
    script_run.script_state = SCRIPT_NONE;
    if (go_to_label(script_run.script_timeout.label) == GO_ON) script_continue();
}

void script_reset() { script_run = {}; }
