#include "generators/gen_util.h"

#include <cerrno>
#include <cstring>

#include "exec_ut/exec_ut.h"
#include "notation/JYN.h"
#include "notation/member_kinds.h"
#include "safe_uts/safe_uts.h"

namespace tarvo_gen {

const char* drop_prefix2(const char* text) {
  // Called for every member written: no library call to count two bytes.
  return text + (text[0] == 0 ? 0 : text[1] == 0 ? 1 : 2);
}

namespace {

// UTF-8 forms of the code page 437 letters that names may hold.
const char* cp437_letter(unsigned char c) {
  switch (c) {
    case 0x94: return "\xC3\xB6";  // o umlaut
    case 0x84: return "\xC3\xA4";  // a umlaut
    case 0x81: return "\xC3\xBC";  // u umlaut
    case 0x99: return "\xC3\x96";  // O umlaut
    case 0x8E: return "\xC3\x84";  // A umlaut
    case 0x9A: return "\xC3\x9C";  // U umlaut
    case 0xE1: return "\xC3\x9F";  // sharp s
  }
  return nullptr;
}

// Length of the well-formed UTF-8 sequence at `p`, or 0.
int utf8_length(const unsigned char* p) {
  unsigned char c = p[0];
  int n;
  unsigned min;
  unsigned cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0x80, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

std::string xml_text(const char* text, bool comment) {
  std::string out;
  const unsigned char* p = (const unsigned char*)or_null(text);
  while (*p) {
    unsigned char c = *p;
    if (c >= 0x80) {
      int n = utf8_length(p);
      if (n > 0) {
        out.append((const char*)p, n);
        p += n;
        continue;
      }
      const char* letter = cp437_letter(c);
      out += letter ? letter : "?";
      ++p;
      continue;
    }
    if (c < 0x20 && c != '\t') {
      out += '?';  // not allowed in XML 1.0 at all
    } else if (comment) {
      // "--" may not stand inside a comment.
      bool breaks = c == '-' && !out.empty() && out.back() == '-';
      out += breaks ? '_' : (char)c;
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += (char)c;
    }
    ++p;
  }
  return out;
}

}  // namespace

bool in_package(const char* record_pack, const char* pack) {
  if (record_pack == nullptr) return false;
  size_t n = strlen(pack);
  return strncmp(record_pack, pack, n) == 0 &&
         (record_pack[n] == 0 || record_pack[n] == '.');
}

void check_member(FILE* f, const MemberRecord* me) {
  if (f == nullptr) TARVO_RAISE(kUnit);
  check_member_kind(me);
}

void check_member_kind(const MemberRecord* me) {
  if (member_body(me->Art) == MemberBody::kNone) {
    exut.dump_long("me -> Art", me->Art);
    TARVO_RAISE(kUnit);
  }
}

void check_class_name(const char* name) {
  if (strchr(name, ':') == nullptr) return;
  exut.dump_text("Nam", name);
  TARVO_RAISE(kUnit);
}

void check_constructor_name(const MemberRecord* me) {
  if (member_body(me->Art) == MemberBody::kConstructor && strcmp(me->name(), "constructor") != 0) {
    TARVO_RAISE(kUnit);
  }
}

OfferedName offered_name(const char* interface_name, const char* class_pack) {
  OfferedName offer{interface_name, or_null(class_pack), interface_name};
  if (exut.starts_with(offer.full, "I_")) offer.full += 2;
  offer.name = offer.full;
  const char* dot = strrchr(offer.full, '.');
  if (dot != nullptr) {
    offer.pack.assign(offer.full, dot - offer.full);
    offer.name = dot + 1;
  }
  return offer;
}

void refuse_missing_offer(const OfferedName& offer) {
  exut.append_msg("System: m,I_, no spec for: %s.%s", offer.pack.c_str(), offer.name);
  TARVO_RAISE(kUnit);
}

std::string xml_attr(const char* text) { return xml_text(text, false); }
std::string xml_comment(const char* text) { return xml_text(text, true); }

void check_package_stays_inside(const char* pack) {
  if (pack == nullptr) return;  // written as "(null)", a plain name
  // "a:b" climbs out only where a path may begin with a drive; elsewhere
  // it is an ordinary name inside the root.
  const bool drive = safe_uts::host_names().drive_letters && pack[0] != 0 && pack[1] == ':';
  bool bad = pack[0] == '/' || pack[0] == '\\' || drive || strchr(pack, '%') != nullptr;
  // A ".." step between separators climbs out of the folder it stands in.
  const char* step = pack;
  while (!bad) {
    size_t n = strcspn(step, "/\\");
    if (n == 2 && step[0] == '.' && step[1] == '.') bad = true;
    if (step[n] == 0) break;
    step += n + 1;
  }
  if (!bad) return;
  exut.append_msg(
      "User: package %s would place output files outside the code root; "
      "give it a relative name without \"..\" steps",
      pack);
  TARVO_RAISE(kUnit);
}

void check_schema_not_hidden(const char* pack) {
  if (pack == nullptr) return;
  for (const char* step = pack;; ++step) {
    if (*step == '.') {
      exut.append_msg(
          "User: package %s would write the hidden name %s.xsd, which no later run would "
          "empty: give it a name whose parts do not begin with \".\"",
          pack, pack);
      TARVO_RAISE(kUnit);
    }
    step += strcspn(step, "/\\");
    if (*step == 0) return;
  }
}

std::string package_file(const char* folder, const char* pack,
                         const char* extension) {
  std::string path = std::string(folder) + "/";
  size_t behind_folder = path.size();
  path += or_null(pack);
  for (size_t i = behind_folder; i < path.size(); ++i) {
    if (path[i] == '.') path[i] = '/';
  }
  return path + extension;
}

std::string schema_file(const char* root, const char* pack) {
  return std::string(root) + "/" + or_null(pack) + ".xsd";
}

std::string host_spelling(const std::string& path) {
  std::string out;
  size_t i = 0;
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) out = "/";
  while (i < path.size()) {
    size_t n = path.find_first_of("/\\", i);
    if (n == std::string::npos) n = path.size();
    std::string step = path.substr(i, n - i);
    if (!step.empty() && step != ".") {
      if (!out.empty() && out.back() != '/') out += '/';
      out += step;
    }
    i = n + 1;
  }
  return out.empty() ? "." : out;
}

namespace {

// The design's path with the host's separators.
std::string design_spelling(const char* design) {
  std::string path = or_null(design);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// The folder part of a path as written: "." when it has none.
std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void refuse_root(const char* code_root, const std::string& reason) {
  exut.append_msg(
      "User: code root %s %s; emptying it would remove the design or the "
      "folder tarvo runs in: name a folder of its own",
      code_root, reason.c_str());
  TARVO_RAISE(kUnit);
}

}  // namespace

void check_code_root(const char* code_root, const std::string& root, const char* design) {
  // An empty root would make the emptying command's pattern "/*".
  if (root.empty()) {
    exut.append_msg("User: code root %s names no folder once expanded",
                    code_root);
    TARVO_RAISE(kUnit);
  }
  // Any name a host accepts is a folder's, but "-" alone is standard
  // output to many programs: taken for a folder, its tree would surprise.
  if (root == "-") {
    exut.append_msg(
        "User: code root - is standard output to many programs, never an output folder here: "
        "write ./- for a folder of that name");
    TARVO_RAISE(kUnit);
  }
  // Verbatim and device paths ("\\?\Z:\...", "\\.\...", "\??\...") skip
  // the host's own reading of a path, which the folder and file operations
  // below the root rely on: such a root is refused rather than emptied and
  // then left unwritable.
  for (const char* prefix : {"//?/", "//./", "/?\?/"}) {
    if (root.rfind(prefix, 0) != 0) continue;
    exut.append_msg(
        "User: code root %s is a verbatim or device path, which tarvo cannot "
        "write into: name the folder without its \\\\?\\ or \\\\.\\ prefix",
        code_root);
    TARVO_RAISE(kUnit);
  }
  const std::string design_path = design_spelling(design);
  struct Place {
    std::string path;
    std::string is;     // the reason when the root is the place
    std::string holds;  // the reason when the root holds it
  };
  const std::string folder = folder_of(design_path);
  const Place places[] = {
      {".", "is the current folder", "holds the current folder"},
      {folder, "is the folder " + folder + " of the design",
       "holds the folder " + folder + " of the design"},
      // The design's own folder once its links are followed.
      {design_path, "is the design " + design_path,
       "holds the design " + design_path},
  };
  for (const Place& place : places) {
    safe_uts::Relation relation;
    if (!safe_ut.ok_relation(root.c_str(), place.path.c_str(), &relation)) {
      exut.append_msg("System: cannot compare code root %s with %s (errno %i)",
                      code_root, place.path.c_str(), errno);
      TARVO_RAISE(kUnit);
    }
    if (relation == safe_uts::Relation::kApart) continue;
    refuse_root(code_root, relation == safe_uts::Relation::kSame ? place.is : place.holds);
  }
}

void check_held_code_root(const char* code_root, const char* design) {
  const std::string design_path = design_spelling(design);
  const std::string folder = folder_of(design_path);
  struct Place {
    std::string path;
    bool with_folders_above;
    std::string what;
  };
  const Place places[] = {
      {".", true, "the current folder"},
      {folder, true, "the folder " + folder + " of the design"},
      {design_path, false, "the design " + design_path},
  };
  for (const Place& place : places) {
    std::string where;
    bool above = false;
    if (!safe_ut.ok_held_root_meets(place.path.c_str(), place.with_folders_above, &where,
                                    &above)) {
      continue;
    }
    refuse_root(code_root, std::string("holds ") + (above ? "a folder above " : "") +
                               place.what + " as " + where);
  }
}

namespace {

bool ends_with(const std::string& name, const char* tail) {
  const size_t n = strlen(tail);
  return name.size() > n && name.compare(name.size() - n, n, tail) == 0;
}

// Why a run would not have written `entry`, or null when it could have.
const char* foreign_reason(const safe_uts::HeldEntry& entry) {
  using Kind = safe_uts::HeldKind;
  const std::string& path = entry.path;
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The stamp tarvo_generate (the CMake package) keeps beside the tree.
  if (path == ".tarvo-stamp" && entry.kind == Kind::kFile) return nullptr;
  if (name[0] == '.') return "a hidden entry";
  if (entry.kind == Kind::kLink) return "a link";
  if (entry.kind == Kind::kOther) return "a FIFO, socket or device";
  if (entry.other_mount) return "a mount point, which tarvo never empties across";
  if (entry.kind == Kind::kFolder) return nullptr;
  // Schemas stand anywhere (a package named csharp/x writes one below
  // csharp); C# files only below csharp.
  if (ends_with(name, ".xsd")) return nullptr;
  const bool in_csharp = path.compare(0, 7, "csharp/") == 0;
  if (ends_with(name, ".cs")) return in_csharp ? nullptr : "a .cs file outside csharp";
  return "a file other than the .cs files below csharp and the .xsd files";
}

}  // namespace

void check_held_tree(const char* code_root, const std::string& root) {
  std::string entry;
  const char* reason = nullptr;
  safe_ut.ok_held_walk([&](const safe_uts::HeldEntry& e) {
    if (e.path == ".") return true;
    reason = foreign_reason(e);
    if (reason == nullptr) return true;
    entry = e.path;
    return false;
  });
  if (reason == nullptr) return;
  const std::string named =
      root == code_root ? std::string(code_root) : std::string(code_root) + " (" + root + ")";
  exut.append_msg(
      "User: code root %s holds %s (%s), which no run of tarvo writes: nothing was removed; "
      "empty the folder yourself or choose another code root",
      named.c_str(), entry.c_str(), reason);
  TARVO_RAISE(kUnit);
}

}  // namespace tarvo_gen
