/*
 * Turns a call script into the byte image the DOS loader reads, and prints the slots' argument
 * word counts as NASM text. EncodeCallList walks the script's steps and passes each call to
 * EncodeCall, which appends to two growing sections: the call records and the data their far
 * pointers refer to. The header is written last, since it holds the number of calls and the size
 * of both sections. A step that cannot be encoded adds an error and the walk goes on, but with
 * errors no bytes are built.
 */
#include "tests/dos/call_list.h"

#include <variant>

namespace wd::dos {
namespace {

// Low byte first: 0x1234 is stored as 34 12.
void PutWord(std::vector<uint8_t>& out, uint16_t w) {
  out.push_back(static_cast<uint8_t>(w));
  out.push_back(static_cast<uint8_t>(w >> 8));
}

// Carries only the reason; the catch in EncodeCallList adds the script's name and the step's line.
struct LineError {
  std::string reason;
};

// Places one call's far-pointer arguments in the data and appends its record.
void EncodeCall(const tools::Call& call, CallList& list, std::vector<uint8_t>& records) {
  std::vector<uint16_t> words;
  uint16_t mask = 0;
  for (const tools::Arg& a : call.args) {
    if (a.form == tools::ArgForm::Number) {
      words.push_back(a.word);
      continue;
    }
    if (a.form == tools::ArgForm::Raw) {
      words.push_back(a.far.seg);
      words.push_back(a.far.off);
      continue;
    }
    // Word-aligned, as the host's own allocations are.
    if (list.data.size() % 2) list.data.push_back(0);
    const size_t at = list.data.size();
    if (at + a.memory.size() > kCallListMaxSectionBytes)
      throw LineError{"the call list's data passes " + std::to_string(kCallListMaxSectionBytes) +
                      " bytes, what one segment of the DOS loader holds"};
    list.data.insert(list.data.end(), a.memory.begin(), a.memory.end());
    if (a.form == tools::ArgForm::Out)
      list.outs.push_back({std::string(a.name), a.kind, list.slots.size(),
                           static_cast<uint16_t>(at), static_cast<uint16_t>(a.memory.size())});
    // The bit is the index of the pointer's segment word, so it must be set before the two pushes.
    // A number followed by a buffer at data offset 6 gives the words {n, 0, 6} and mask 0x0002.
    // Raw pointers set no bit and keep their own segment.
    mask = static_cast<uint16_t>(mask | (1u << words.size()));
    words.push_back(0);
    words.push_back(static_cast<uint16_t>(at));
  }
  // Four bytes precede the words: slot, word count and the two of the mask. A call with three
  // words takes 10.
  if (records.size() + 4 + 2 * words.size() > kCallListMaxSectionBytes)
    throw LineError{"the call records pass " + std::to_string(kCallListMaxSectionBytes) +
                    " bytes, what one segment of the DOS loader holds"};
  records.push_back(static_cast<uint8_t>(call.slot));
  records.push_back(static_cast<uint8_t>(words.size()));
  PutWord(records, mask);
  for (const uint16_t w : words) PutWord(records, w);
}

}  // namespace

EncodeResult EncodeCallList(tools::ScriptText& script) {
  EncodeResult r;
  CallList& list = r.list;
  std::vector<uint8_t> records;
  bool handshakeSet = false;
  tools::StepReader steps(script);
  while (const tools::Step* next = steps.Next()) {
    const tools::Step& step = *next;
    try {
      if (const auto* call = std::get_if<tools::Call>(&step.action)) {
        // Must run before the slot is pushed: an Out argument records list.slots.size() as the
        // index of its own call.
        EncodeCall(*call, list, records);
        list.slots.push_back(call->slot);
        list.lines.push_back(step.line);
      } else if (const auto* h = std::get_if<tools::HandshakeDirective>(&step.action)) {
        if (handshakeSet || !list.slots.empty())
          throw LineError{"the DOS loader runs one handshake, before the first call"};
        list.hostMagic = h->magic;
        handshakeSet = true;
      } else if (std::holds_alternative<tools::PngDirective>(step.action) ||
                 std::holds_alternative<tools::DumpDirective>(step.action)) {
        throw LineError{"the DOS loader reads the screen once, after the last call: " +
                        std::string(step.text.substr(0, step.text.find(' '))) +
                        " has no place in a call list"};
      } else if (std::holds_alternative<tools::MachineDirective>(step.action)) {
        throw LineError{
            "the DOS loader runs on the machine it is started on: .machine has no place in a "
            "call list"};
      }
    } catch (const LineError& e) {
      r.errors.push_back({script.Name(), step.line, e.reason});
    }
  }
  // An error from the reader itself is added after those of the steps it delivered.
  if (const tools::ScriptError* e = steps.Error()) r.errors.push_back(*e);
  if (!r.ok()) return r;

  std::vector<uint8_t>& out = list.bytes;
  out.assign(kCallListMagic, kCallListMagic + 4);
  PutWord(out, kCallListVersion);
  PutWord(out, list.hostMagic);
  PutWord(out, static_cast<uint16_t>(list.slots.size()));
  PutWord(out, static_cast<uint16_t>(records.size()));
  PutWord(out, static_cast<uint16_t>(list.data.size()));
  // Brings the header to 16 bytes: 4 of magic and six words. The records start there, and the data
  // right behind them.
  PutWord(out, 0);
  out.insert(out.end(), records.begin(), records.end());
  out.insert(out.end(), list.data.begin(), list.data.end());
  return r;
}

std::string SlotWordsNasm() {
  std::string text =
      "; Argument words of each slot, a far pointer counted as two: generated from the host's\n"
      "; entry catalog by wd_dos_calls --slot-words.\n";
  text += "%assign SLOT_COUNT " + std::to_string(host::kSlotCount) + "\n";
  for (int k = 0; k < host::kSlotCount; ++k)
    text += "%assign SLOT_WORDS_" + std::to_string(k) + " " +
            std::to_string(host::kEntryCatalog[k].Words()) + "  ; " +
            std::string(host::kEntryCatalog[k].name) + "\n";
  return text;
}

}  // namespace wd::dos
