#pragma once

// The command-line conventions every tool shares: "--help" (or "-h") prints the usage on
// standard output and ends with 0 before anything is written, and a word that looks like an
// option but is not one is an error, never a file name.
namespace Tools {

// True when any word after the program name is "--help" or "-h".
bool AsksForHelp(int argc, char** argv);

// A word beginning with '-' (other than "-" alone): an option, never a file or folder name.
bool IsOptionWord(const char* word);

// Prints usage on standard output; returns 0, the exit status of a help request.
int PrintHelp(const char* usage);

// Says on standard error that word is not an option of tool, then prints usage there;
// returns 2, the exit status of wrong usage.
int RefuseOption(const char* tool, const char* word, const char* usage);

}  // namespace Tools
