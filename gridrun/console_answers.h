// Answers typed at the console during the gridding dialogue: one-key yes/no, and whole
// lines holding a number or one word. A line that is not an acceptable answer prints a
// short reason and the prompt again; the caller's value is only changed by an answer
// that was accepted.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Reads one key without echo; only a lower-case 'y' is yes. An extended key is taken
// whole (its scan code too), so it answers one question, not two.
bool answer_yes();

// A check of a typed value: nullptr accepts it, else the reason it is refused (a whole
// line, printed before the prompt is shown again).
template <typename T>
using AnswerCheck = std::function<const char*(T)>;

// Prints the prompt and reads lines until one holds a whole decimal integer that the
// check accepts.
long long ask_integer(const char* prompt, const AnswerCheck<long long>& check);

// Prints the prompt and reads lines until one holds a finite number that the check
// accepts.
double ask_real(const char* prompt, const AnswerCheck<double>& check);

// Prints the prompt and reads lines until one holds one word of 1 to max_length
// characters.
std::string ask_word(const char* prompt, std::size_t max_length);

extern const char* const NOT_A_NUMBER;  // the reason for a line that holds no number
extern const char* const OUT_OF_RANGE;  // the reason for a number too large for its use
