#include "tests/fuzz/guarded_host.h"

#include <cstdio>
#include <algorithm>
#include <exception>
#include <new>

#include "host/entry_catalog.h"
#include "tests/fuzz/finding.h"

namespace wd::fuzz {
namespace {

std::string Hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

std::string DescribeCall(int slot, std::span<const uint16_t> words) {
  const host::EntryInfo& info = host::kEntryCatalog[static_cast<size_t>(slot)];
  std::string s(info.name);
  s += '(';
  size_t w = 0;
  for (uint8_t i = 0; i < info.argCount && w < words.size(); ++i) {
    if (i) s += ", ";
    if (host::IsFarPointer(info.args[i])) {
      s += Hex4(words[w]) + ":" + Hex4(words[w + 1]);
      w += 2;
    } else if (info.args[i] == host::ArgKind::Int) {
      s += std::to_string(static_cast<int16_t>(words[w++]));
    } else {
      s += std::to_string(words[w++]);
    }
  }
  return s + ')';
}

}  // namespace

GuardedHost& GuardedHost::Instance() {
  static GuardedHost* instance = new GuardedHost();
  return *instance;
}

void GuardedHost::Reset(const machine::PcConfig& config, uint16_t magic) {
  host_.reset();
  m_ = nullptr;
  for (const auto& m : machines_)
    if (m->planeBytes == config.planeBytes) m_ = m.get();
  if (m_ == nullptr) {
    auto m = std::make_unique<Machine>();
    m->planeBytes = config.planeBytes;
    m->pc = std::make_unique<machine::Pc>(config);
    m->pristine = std::make_unique<machine::Adapter>(config.planeBytes);
    m->guard = std::make_unique<Guard>();
    m_ = m.get();
    machines_.push_back(std::move(m));
  }
  // Power-on state in place: the same memory, cleared, and DOS and the BIOS started anew.
  machine::Pc& pc = *m_->pc;
  pc.adapter = *m_->pristine;
  std::fill(pc.memory.Ram(), pc.memory.Ram() + machine::kMemoryBytes, uint8_t{0});
  pc.dos.~Dos();
  new (&pc.dos) machine::Dos(pc.memory, config.firstMcb, config.memoryTop);
  pc.bios.~VideoBios();
  new (&pc.bios) machine::VideoBios(pc.memory, pc.adapter, config.hasMode5D, config.initialMode);
  pc.cpu = {};
  log_.clear();
  host_ = std::make_unique<host::Harness>(pc);
  host_->Handshake(magic);
  m_->guard->Rebase(pc, *host_);
}

bool GuardedHost::HostRelies(uint32_t linear) const { return fuzz::HostRelies(*m_->pc, *host_, linear); }

void GuardedHost::Fail(const std::string& what) const { ReportFinding(what, log_); }

host::CallResult GuardedHost::Call(const CallContext& call, std::span<const uint16_t> words) {
  log_.push_back(DescribeCall(call.slot, words));
  if (Verbose()) std::fprintf(stderr, "call %s\n", log_.back().c_str());
  guard().BeforeCall(call);
  host::CallResult r{};
  try {
    r = host_->Call(call.slot, words);
  } catch (const host::HostError& e) {
    Fail(std::string("broke the calling convention: ") + e.what());
  } catch (const std::exception& e) {
    Fail(std::string("threw: ") + e.what());
  }
  const std::string v = guard().AfterCall(call);
  if (!v.empty()) Fail(v);
  return r;
}

}  // namespace wd::fuzz
