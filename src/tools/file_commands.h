// The directory browser's commands on files: delete, rename, copy, print and
// make directory, with the boxes that ask for them, and the new names that a
// pattern makes of old ones.
#pragma once

#include <string>
#include <vector>

// The name that a pattern makes of a file name. Name and extension are
// matched position by position: a "?" keeps the name's character, a "*" keeps
// it there and in every later position of its part, any other character
// replaces it, and a blank (or the end of the pattern's part) drops it. "*.*"
// leaves a name as it is; "*.BAK" gives FILE.TXT the extension BAK.
std::string wildcard_name(const std::string& pattern, const std::string& name);

// Copies source to destination_prefix followed directly by the pattern's name
// for it (a directory is therefore given with its trailing backslash). Unless
// replace_all, an existing target is only overwritten when the operator says
// so. 0 when the copy is done or passed over, -1 when the source cannot be
// opened or the target cannot be created.
int copy_file(const std::string& source, const std::string& destination_prefix, const std::string& pattern,
              int replace_all);
// Prints a file on the first printer until its end or a key, then a form feed.
void print_file(const std::string& name);

// "Delete File '%s' ?", with No under the light bar: deletes the file on Yes.
// True when the operator said Yes.
bool delete_file_asked(const std::string& name);
// Deletes files, after "Automatically Delete Files ?" (No under the light
// bar): Yes deletes them all, No asks for each, Esc deletes none. Nothing is
// asked for no files.
void delete_files(const std::vector<std::string>& names);
// Asks once for a new-name pattern and renames each file with it. The number
// renamed, or -1 when the operator gave no pattern.
int rename_files(const std::vector<std::string>& names);
// Asks once for the copy (name pattern, destination, whether to replace) and
// copies each file, stopping at the first that fails. The number copied, or
// -1 when the operator abandoned the copy.
int copy_files(const std::vector<std::string>& names);
// "Make Directory": true when a directory was made.
bool make_directory();
