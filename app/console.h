// The tool's console messages for one run, silenced by "/Q".
#pragma once

#include <cstdint>
#include <string_view>

class Console {
 public:
  // "/Q": PrintMessage and PrintNote print nothing.
  explicit Console(bool quiet) : m_quiet(quiet) {}

  // Prints a formatted console message on standard output unless quiet. A
  // message longer than the message buffer is cut, keeping its final line end.
  void PrintMessage(const char16_t* format, ...);

  // Prints a formatted note on standard error unless quiet: what a user
  // should hear of beside the messages on standard output, which stay as they
  // are.
  void PrintNote(const char16_t* format, ...);

  // "Checksum is: 0x..." for the file shown as displayName, which the line
  // names when results are named.
  void PrintChecksum(std::uint32_t checksum, std::u16string_view displayName);

  // Several files in one run: each result line names its file.
  void SetNamedResults(bool named) { m_namedResults = named; }
  bool NamedResults() const { return m_namedResults; }

  // Whether a message on standard output failed to get there.
  bool OutputFailed() const { return m_outputFailed; }

 private:
  bool m_quiet;
  bool m_namedResults = false;
  bool m_outputFailed = false;
};
