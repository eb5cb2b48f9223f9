// The tool's console messages for one run, silenced by "/Q".
#pragma once

#include <cstdint>
#include <string_view>

// Where the tool's messages go.
enum class MessageStream {
  StandardOutput,  // as always
  StandardError,   // when standard output carries a sealed file or a report
  Nowhere,         // "/Q"
};

class Console {
 public:
  // "/Q": PrintMessage and PrintNote print nothing.
  explicit Console(bool quiet)
      : Console(quiet ? MessageStream::Nowhere : MessageStream::StandardOutput, !quiet) {}
  // Messages go to messages; notes and errors to standard error when notes.
  Console(MessageStream messages, bool notes) : m_messages(messages), m_notes(notes) {}

  // Prints a formatted console message on standard output unless quiet. A
  // message longer than the message buffer is cut, keeping its final line end.
  void PrintMessage(const char16_t* format, ...);

  // Prints a formatted note on standard error unless quiet: what a user
  // should hear of beside the messages on standard output, which stay as they
  // are.
  void PrintNote(const char16_t* format, ...);

  // Writes a line of the report on standard output, whole, "/Q" or not: it
  // is what the run was asked for.
  void PrintReportLine(std::u16string_view line);

  // "Checksum is: 0x..." for the file shown as displayName, which the line
  // names when results are named.
  void PrintChecksum(std::uint32_t checksum, std::u16string_view displayName);

  // Several files in one run: each result line names its file.
  void SetNamedResults(bool named) { m_namedResults = named; }
  bool NamedResults() const { return m_namedResults; }

  // Whether a message or report line on standard output failed to get there.
  bool OutputFailed() const { return m_outputFailed; }

 private:
  MessageStream m_messages;
  bool m_notes;
  bool m_namedResults = false;
  bool m_outputFailed = false;
};
