// The process exit codes, all in one place: scripts tell a run's outcome by
// them, so a number once given keeps its meaning.
#pragma once

enum class ExitCode : int {
  Success = 0,          // done, also when there was nothing to do; every seal verified matches
  SealMismatch = 1,     // verify mode: a seal does not match, or a first line is no checksum
  UsageError = 2,       // a command line the tool cannot take: an unknown option
  AssertionFailed = 3,  // a consistency check failed and was reported
  NoLine = 132,         // the input holds no line
  Failure = 255,        // the input or the output cannot be handled
};
