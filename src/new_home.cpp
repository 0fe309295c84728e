/*
 * Builds the starting contents of a station's home directory and puts them on disk, leaving alone
 * what is there already. init_home makes the folders first, then asks home_files for a list of
 * relative paths and contents, and hands each entry to write_new_file. The list is put together in
 * memory from constant texts and small functions, some of which work the callsign in, and line
 * ends become CR LF in one place. The colour file comes last and by another way, through the
 * shared program state. The first folder or listed file that fails ends the run with a message.
 */
#include "new_home.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "base/state.h"
#include "pms/msgbase.h"
#include "screen/colour.h"

namespace {

// A file of the new home: its path below the home and its text.
using HomeFile = std::pair<std::string, std::string>;

// The main settings file of a new station: stream 1, the PC clock taken as
// GMT, two unused lines, ten empty function keys, the connect log on.
std::string main_settings() {
    // The result has fifteen lines: the 1, the 0, two empty ones, ten from the loop below and the
    // Y. No line names its setting, so only its place tells which one it is; a line added or
    // dropped here moves the meaning of those after it.
    std::string text = "1\n0\n\n\n";
    // An empty function key is still a full line of four quoted, empty fields with commas between
    // them, not a blank line.
    for (int key = 0; key < 10; ++key) text += "\"\",\"\",\"\",\"\"\n";
    return text + "Y\n";
}

// The mailbox settings of a new station: its callsign, the PMS name, no file
// areas, prompts for users, experts and the sysop, the beacon, closed
// access and the text of forwarded mail's routing line.
std::string pms_settings(const std::string& call) {
    // Nine lines, again told apart by place alone, so call must not hold a line break. Only the
    // callsign is filled in here; $C and $M go into the file as they stand. With N0CALL the fourth
    // line reads "$C de N0CALL ($M)>", the fifth is the bare ">" for experts, and the sixth
    // repeats the fourth with the word sysop after the callsign.
    return call + "\n" + call + " PMS\n*\n" + "$C de " + call + " ($M)>\n" + ">\n" + "$C de " + call +
           " sysop ($M)>\n" + call + " PMS - connect and type PMS\n" + "N\n" + call + " PMS\n";
}

// What a caller is sent after the program's identifier.
// clang-format off
std::string connect_text(const std::string& call) {
    // The word PMS that the caller is told to type also stands in the beacon line of pms_settings,
    // so the two texts should change together.
    return "Welcome to " + call + ". Type PMS for the mailbox.\n";
}

// The PMS's information text (I).
std::string pms_info(const std::string& call) {
    // The callsign goes in twice: as the station's name and as the address in the S example, which
    // with N0CALL reads "S N0CALL". It is the same callsign that home_files gives to pms_settings,
    // so the two files agree.
    return "This is the PMS of " + call + ", a personal message system.\n"
           "Leave the sysop a message with S " + call + ", read your mail with RM.\n"
           "Type H for the commands and B to log off.\n";
}

// The PMS's general help (H): every command on a line of its own.
const char PMS_HELP[] =
    "Commands (? and a command tells more, for example ? S):\n"
    "L   list messages: L, L n [m], LL n, LM, L< call, L> call\n"
    "R   read messages: R n, RM (your new mail), RA (all you may read)\n"
    "K   kill messages: K n, KM (your mail that you have read)\n"
    "S   send a personal message: S call\n"
    "SP  send a personal message: SP call\n"
    "SB  send a bulletin: SB call, for example SB ALL\n"
    "SR  reply to the message you read last\n"
    "CM  copy a message to another station: CM n call\n"
    "C   page the sysop for a chat\n"
    "EN  set your name: EN name\n"
    "EH  set your home BBS: EH bbs\n"
    "X   the short prompt for experts, on or off\n"
    "EC  colour on or off\n"
    "DU  list the users: DU, or DU call for one\n"
    "DS  the number of users and messages\n"
    "W   the file areas: W, or W area [pattern] for the files of one\n"
    "DA  download a file as text: DA area file\n"
    "DY  download a file by YAPP: DY area file\n"
    "UA  upload a file as text: UA area file\n"
    "UY  upload a file by YAPP: UY area file\n"
    "H   this list\n"
    "?   help on one command: ? command\n"
    "I   information about this station\n"
    "V   the version of the PMS\n"
    "A   abort what is being sent\n"
    "B   log off\n"
    "For the sysop:\n"
    "T   tidy the message base\n"
    "F   write a message to a file: F n area file\n"
    "EM  edit a message: EM n letter, or EM n S for the next number\n"
    "EU  edit a user: EU call letter\n";

// The help for one command (? command): the command and its text.
const std::pair<const char*, const char*> PMS_TOPICS[] = {
    {"L", "L lists message headers, newest first:\n"
          "  L          all the messages you may see\n"
          "  L n        messages n down to 1; L n m from n down to m\n"
          "  LL n       the n newest\n"
          "  LM         the messages to you\n"
          "  L< call    the messages from call\n"
          "  L> call    the messages to call, or to the BBS call\n"
          "The sysop also has LK, the killed messages.\n"},
    {"R", "R reads messages, and marks your own mail read:\n"
          "  R n        message n\n"
          "  RM         your mail that you have not read yet\n"
          "  RA         every message you may read\n"
          "The sysop also has RK n, which reads message n even when it is killed.\n"},
    {"K", "K kills messages:\n"
          "  K n        message n, when it is to you or from you\n"
          "  KM         your mail that you have read\n"
          "The sysop may kill any message; K 0 kills them all.\n"},
    {"S", "S sends a message:\n"
          "  S call     a personal message to call (SP call is the same)\n"
          "  SB call    a bulletin to call, for example SB ALL\n"
          "  SR         a reply to the message you read last (SPR, SBR)\n"
          "You are asked for the subject, then the text: end it with /ex or Ctrl-Z.\n"
          "Unless the station allows mail to anyone, you can only mail the sysop.\n"},
    {"SP", "SP call sends a personal message to call, as S call does.\n"},
    {"SB", "SB call sends a bulletin to call, for example SB ALL.\n"},
    {"SR", "SR replies to the message you read last, to its sender, with its\n"
           "subject after Re : (SPR a personal reply, SBR a bulletin).\n"},
    {"C", "C pages the sysop for a chat; Ctrl-Z ends the chat. When nobody\n"
          "answers within 30 seconds you may leave the sysop a message.\n"
          "CM n call copies message n to call with a new subject.\n"},
    {"CM", "CM n call copies message n to call with a new subject.\n"},
    {"E", "E changes your settings:\n"
          "  EN name    your name (EN name H bbs sets your home BBS too)\n"
          "  EH bbs     your home BBS\n"
          "  EC         whether you want colour\n"
          "The sysop also has EU, to edit a user, and EM, to edit a message.\n"},
    {"EN", "EN name sets your name; EN name H bbs sets your home BBS too.\n"},
    {"EH", "EH bbs sets your home BBS.\n"},
    {"EC", "EC switches colour on or off.\n"},
    {"X", "X switches between the normal prompt and the short one for experts.\n"},
    {"D", "D downloads files and shows who uses this PMS:\n"
          "  DA area file   a file of a file area as text\n"
          "  DY area file   a file of a file area by YAPP\n"
          "  DU             the list of users (DU call shows one)\n"
          "  DS             the number of users and active messages, and the next\n"
          "                 message number\n"},
    {"DA", "DA area file sends you a file of a file area as text, for example\n"
           "DA A README.TXT. W lists the areas and their files.\n"},
    {"DY", "DY area file sends you a file of a file area by YAPP, for example\n"
           "DY A PROGRAM.ZIP: start your YAPP program to receive it. W lists the\n"
           "areas and their files.\n"},
    {"U", "U uploads a file into a file area:\n"
          "  UA area file   as text, ended with /ex or Ctrl-Z\n"
          "  UY area file   by YAPP\n"
          "A file that is there already is not replaced. W shows the areas you may\n"
          "upload to.\n"},
    {"UA", "UA area file uploads a file as text into a file area, for example\n"
           "UA A NOTES.TXT: send the text, then end it with /ex or Ctrl-Z.\n"
           "A file that is there already is not replaced.\n"},
    {"UY", "UY area file uploads a file by YAPP into a file area, for example\n"
           "UY A PROGRAM.ZIP: at \"Ready to receive file\" start your YAPP program\n"
           "to send it. A file that is there already is not replaced.\n"},
    {"W", "W shows the file areas:\n"
          "  W              the list of areas, Y or N under D and U telling\n"
          "                 whether you may download from and upload to each\n"
          "  W area         the files of an area, for example W A, and its free space\n"
          "  W area pattern the files that match, for example W A *.TXT\n"
          "DA and DY download a file, UA and UY upload one.\n"},
    {"DU", "DU lists the users; DU call shows one.\n"},
    {"DS", "DS shows the number of users and active messages, and the next message\n"
           "number.\n"},
    {"H", "H lists the commands; ? and a command tells more about one.\n"},
    {"I", "I shows information about this station.\n"},
    {"V", "V shows the version of the PMS.\n"},
    {"A", "A stops what is being sent to you: it sends the abort sequence.\n"},
    {"B", "B logs off.\n"},
    {"T", "T (sysop) tidies the message base: killed messages go for good.\n"},
    {"F", "F n area file (sysop) writes message n as a text file into a file area.\n"},
    {"EM", "EM n letter (sysop) changes message n: U unread, R read, F forwarded,\n"
           "N not forwarded, A no longer killed, K killed, P personal or not.\n"
           "EM n S makes n the next message number.\n"},
    {"EU", "EU call letter (sysop) edits the user call: N name, H bbs, X expert,\n"
           "S sysop, B BBS, C colour, D delete.\n"},
};
// clang-format on

// A sample script: a forwarding run with a BBS. Lines starting with ";" are
// comments; the statements are upper case, each alone on its line.
std::string forward_script(const std::string& call) {
    // The callsign is used once, in the answer to "Callsign :", so with N0CALL that line becomes
    // "REPLY N0CALL^M". The ^M and ^C are written as two plain characters, not as control bytes.
    // Four labels are named by statements and must stay in the text under the same spelling:
    // silent and end by the TIMEOUT lines, nothing by COLLECT, lost by REVERSE. The STOP in front
    // of :lost and the one in front of :silent keep a finished run from going on into the messages
    // for a failed one.
    return "; Forwarding with a BBS: connect to it through the node, answer its\n"
           "; login, pass on the mail waiting for it, take in its mail for us, and\n"
           "; log off. Start it with Alt-G (script\\forward.scr), with\n"
           "; -S script\\forward.scr, or at set times from vorn.tim.\n"
           "; To adapt it: put your BBS's callsign for GB7BBS everywhere, your\n"
           "; password at the BBS for PASSWORD, and the texts after WHEN to the\n"
           "; ends of the lines your BBS sends. The outcome is shown in the input\n"
           "; pane and printed (by default into printer.txt).\n"
           ";\n"
           "; Any wait below that sees nothing of what it waits for in 3 minutes\n"
           "; gives up: on at the label :silent.\n"
           "TIMEOUT 3 silent\n"
           "; The node's connect command, typed as keys (^M is the Enter key).\n"
           "REPLY C 1 GB7BBS^M\n"
           "SCAN\n"
           "IF Failure with GB7BBS\n"
           "DISPLAY GB7BBS does not answer^M\n"
           "PRINT GB7BBS does not answer^M\n"
           "STOP\n"
           "IF CONNECTED to GB7BBS\n"
           "ENDSCAN\n"
           "; The login: a BBS reached over a telnet route asks for the callsign\n"
           "; and the password (over the air it knows the station already: take\n"
           "; these four lines out).\n"
           "WHEN Callsign :\n"
           "REPLY " +
           call +
           "^M\n"
           "WHEN Password :\n"
           "REPLY PASSWORD^M\n"
           "; At the BBS's prompt, the program's identifier: it tells the BBS\n"
           "; that this station forwards in the BBS dialogue ($), and in batches\n"
           "; of compressed messages (B1F) when the BBS's identifier offers them\n"
           "; too. For a BBS that fails in batches, send [VORN-1.40-$] instead.\n"
           "WHEN >\n"
           "REPLY [VORN-1.40-B1F$]^M\n"
           "; The messages waiting for GB7BBS are offered to it, one by one;\n"
           "; with none, on at the label :nothing.\n"
           "COLLECT GB7BBS,nothing\n"
           "FORWARD BBS\n"
           ":nothing\n"
           "; Ask the BBS for its mail for us, until it says it has no more or\n"
           "; hangs up; if the link fails before that, on at :lost.\n"
           "REVERSE lost\n"
           "DISPLAY Forwarding with GB7BBS done^M\n"
           "PRINT Forwarding with GB7BBS done^M\n"
           "; Log off. A BBS that has hung up already is gone, and the node\n"
           "; answers the B itself; wait a minute at most for either.\n"
           "TIMEOUT 1 end\n"
           "REPLY B^M\n"
           "SCAN\n"
           "IF DISCONNECTED\n"
           "IF Invalid command\n"
           "ENDSCAN\n"
           ":end\n"
           "STOP\n"
           ":lost\n"
           "DISPLAY The link to GB7BBS was lost^M\n"
           "PRINT The link to GB7BBS was lost^M\n"
           "STOP\n"
           ":silent\n"
           "DISPLAY GB7BBS stopped answering: disconnected^M\n"
           "PRINT GB7BBS stopped answering: disconnected^M\n"
           "; Ctrl-C and D: the node's disconnect command.\n"
           "REPLY ^CD^M\n";
}

// The timed events: one line an event, the time and a script of the script
// folder. A line that is no event, such as one starting with ";", is passed
// over, so this file leaves timed events disabled until a line is taken in.
const char TIMED_EVENTS[] =
    "; Timed events: the time (hours:minutes, GMT as the clock on the screen\n"
    "; shows it), one or more blanks and a script of the script folder, one\n"
    "; event a line, in order of time. When an event is due the station asks\n"
    "; whether to run its script, and runs it when a minute passes without an\n"
    "; answer. Take away the \";\" in front of the line below to forward with\n"
    "; the BBS every morning at half past six.\n"
    "; 06:30 forward.scr\n";

// The header of an empty message base: no users, no messages.
std::string empty_base_header() {
    // The array starts without values, so pms_header_pack has to set all PMS_HEADER_SIZE bytes of
    // it before they are copied out.
    uint8_t bytes[PMS_HEADER_SIZE];
    pms_header_pack(pms_header{}, bytes);
    // Built from a start and an end, the string has exactly PMS_HEADER_SIZE bytes and keeps zero
    // bytes among them; built from a plain character pointer it would stop at the first zero.
    return std::string(bytes, bytes + PMS_HEADER_SIZE);
}

// Used for the ends of the help file names, so that the topic SP gives "sp". The text is taken by
// value, which leaves the caller's string as it was.
std::string lower_case(std::string text) {
    // tolower is defined only for EOF and the values of an unsigned char, so a char that may be
    // negative is converted first.
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// A DOS text file: CR LF line ends.
std::string dos_text(std::string text) {
    // Each insert pushes the LF one place on, so the search must go on two places after the spot
    // where it was found. In "a\nb" the LF is at 1; the text becomes "a\r\nb" and the search
    // resumes at 3, on the b. With a smaller step it would find the same LF again and never end.
    // The input must have bare LF ends, because a CR LF would come out as CR CR LF. A text without
    // an LF, or an empty one, comes back unchanged.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
    return text;
}

// Every text file of a new home, with its DOS line ends.
std::vector<HomeFile> home_files(const std::string& call) {
    // Paths are relative and use forward slashes; init_home puts the home in front. Each folder
    // named here must also be in init_home's folder list, since write_new_file opens files but
    // makes no folders. The name script/forward.scr is also quoted in the sample event and in the
    // script's own opening lines. Entries with an empty text still lead to a file, one of zero
    // length.
    std::vector<HomeFile> files = {
        {"vorn.cfg", main_settings()},
        {"vorn.ct", connect_text(call)},
        {"pms/vornpms.cfg", pms_settings(call)},
        {"pms/vornpms.day", ""},
        // The message base, empty: no messages, no users yet.
        {"pms/vornpms.sys", empty_base_header()},
        {"pms/vornpms.idx", ""},
        {"pms/vornpms.msg", ""},
        {"pms/vornpms.usr", ""},
        {"pms/vornpms.inf", pms_info(call)},
        {"pms/vornpms.hlp", PMS_HELP},
        {"script/forward.scr", forward_script(call)},
        {"vorn.tim", TIMED_EVENTS},
    };
    // One file for each topic, with the command in lower case as its extension: the topic SP goes
    // to "pms/help/vornpms.sp". A new row in PMS_TOPICS therefore gets its file with no change
    // here, but two rows with the same command would share a path, and only the first would be
    // written.
    for (const auto& [topic, text] : PMS_TOPICS) files.push_back({"pms/help/vornpms." + lower_case(topic), text});
    // This comes after the topics are added, so that their texts get CR LF too. The texts above
    // are written with a plain \n for that reason.
    for (HomeFile& file : files) file.second = dos_text(file.second);
    return files;
}

// Writes a file unless it is there already.
bool write_new_file(const std::string& path, const std::string& text) {
    // A path that exists counts as success and its contents are not looked at. That lets init_home
    // run again on a home already in use: edited files stay as they are and only the absent ones
    // are added.
    if (std::filesystem::exists(path)) return true;
    // Binary mode passes the bytes through as they are, which the packed header needs and which
    // suits texts that have their CR LF already. Opening also creates the file, so an empty text
    // leaves an empty file behind.
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A stream that could not be opened is in a failed state and ignores the write, so this one
    // test covers a failed open as well.
    return static_cast<bool>(out);
}

}  // namespace

// The home is joined to names by plain concatenation, so it must end with a separator: "station/"
// gives "station/vorn.cfg", while "station" would give "stationvorn.cfg". On failure, what was
// made before it stays in place, and a later run carries on from there. The error text is set only
// when the result is false.
bool init_home(const std::string& home, const std::string& call, bool mono, std::string& error) {
    std::error_code ec;
    // The empty name stands for the home itself, which is made first along with any parents it
    // lacks. The log folder is made although nothing is put in it here.
    for (const char* folder : {"", "pms", "pms/help", "script", "log"}) {
        // A folder that is there already is no error. With the error code passed in, a failure is
        // reported through ec instead of by an exception, and a success clears it, so one variable
        // serves every round.
        std::filesystem::create_directories(home + folder, ec);
        if (ec) {
            error = "cannot create " + home + folder + ": " + ec.message();
            return false;
        }
    }
    // The callsign is used as given, with no change of case and no check of its form; only an
    // empty one is replaced, so all the texts then speak of N0CALL. The list is built once, before
    // the loop starts, and lives until the loop ends.
    for (const auto& [name, text] : home_files(call.empty() ? "N0CALL" : call)) {
        if (!write_new_file(home + name, text)) {
            error = "cannot write " + home + name;
            return false;
        }
    }
    // The colour file is not in home_files, so it needs its own test for being there. When it
    // exists, mono has no effect and the shared program state is left untouched.
    if (!std::filesystem::exists(home + "vorn.clr")) {
        // colour_write_file takes no path, so the home is put into the program state before it is
        // called. The colour set is likewise loaded first, to be in place when the file is
        // written.
        program.home_dir = home;
        if (mono) colour_load_mono();
        else colour_load_colour();
        colour_write_file();
    }
    return true;
}
