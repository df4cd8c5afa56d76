// Writing the outputs of a file: whole files or nothing, inside the output
// folder only.
#pragma once

#include <string>
#include <string_view>

namespace batch {

// Temporary files start with this; a worker that was stopped may leave some,
// and the runner removes them.
inline constexpr std::string_view kTempPrefix = ".vazi-tmp-";

// Writes `bytes` to dir/name through a new temporary file in `dir` and a
// rename, so the name holds either its old content or all of the new. False
// with a reason when it could not.
bool WriteFileAtomically(const std::string& dir, const std::string& name, std::string_view bytes,
                         std::string& error);

// Removes the temporary files a stopped worker left in `dir` (regular files
// only; nothing else is touched).
void RemoveTempFiles(const std::string& dir);

// Makes root/rel one folder at a time. A part that exists must be a folder
// itself, not a link to one, so nothing is ever made outside `root`. `rel` is
// relative, without "." or ".." parts. False with a reason otherwise.
bool MakeFolderInside(const std::string& root, const std::string& rel, std::string& error);

// The chunks of a PNG stream without those of type `type` (such as "pHYs").
// False, and `png` unchanged, when the bytes are not a PNG chunk sequence
// that ends with IEND.
bool DropPngChunks(std::string& png, std::string_view type);

}  // namespace batch
