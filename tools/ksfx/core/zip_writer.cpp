// The ZIP writer of ksfx pack.
//
// Format note: a header's version needed is 1.0 for stored entries and
// folders, 2.0 for deflated or encrypted ones, 4.5 for one with a ZIP64
// field; "version made by" is 2.0 (4.5 with a ZIP64 field) on DOS (host 0), so that readers take the low byte of the external
// attributes as DOS attributes and an unmarked (ASCII) name as it is.
// A name that is not ASCII is marked as UTF-8 and also carries a Unicode
// Path field (0x7075) with the same bytes, in both headers: some unzip
// builds read the name of a DOS entry in the OEM code page whatever its
// mark, but take the field's name when there is one. Readers that honour
// the mark never look at the field.
// AES entries need 5.1 and carry the AES field in both headers; they are
// written as AE-2, whose CRC-32 is zero (the authentication code checks
// the data, and a CRC-32 of a small file would tell of its contents).
#include "zip_writer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "crypt/crc32.h"
#include "extract/name_form.h"
#include "package/zip_format.h"

namespace {

const uint16_t kVersion10 = 10, kVersion20 = 20, kVersion45 = 45, kVersion51 = 51;
const uint16_t kAe2 = 2;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, (uint16_t)v);
  Put16(out, (uint16_t)(v >> 16));
}

void Put64(std::vector<uint8_t>& out, uint64_t v) {
  Put32(out, (uint32_t)v);
  Put32(out, (uint32_t)(v >> 32));
}

void PutBytes(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

bool IsAsciiName(const ZipEntry& entry) {
  return IsAscii((const uint8_t*)entry.name.data(), (int)entry.name.size()) != 0;
}

// A value as its 32-bit field holds it: the marker when it needs the ZIP64
// field.
uint32_t Field32(uint64_t value) { return value >= kZip64Marker32 ? kZip64Marker32 : (uint32_t)value; }

// The extra field of a header: a ZIP64 field of the values (uncompressed
// size, compressed size, local header offset, as many as given) that do
// not fit their 32-bit fields, all of them with allValues; then a Unicode
// Path block for a name that is not ASCII, and the AES field of an AES
// entry. Empty for most entries.
std::vector<uint8_t> ExtraField(const ZipEntry& entry, const uint64_t* values, int count, bool allValues) {
  std::vector<uint8_t> extra, body;
  for (int i = 0; i < count; i++)
    if (allValues || values[i] >= kZip64Marker32) Put64(body, values[i]);
  if (!body.empty()) {
    Put16(extra, kZip64ExtraTag);
    Put16(extra, (uint16_t)body.size());
    extra.insert(extra.end(), body.begin(), body.end());
  }
  if (!IsAsciiName(entry)) {
    const uint8_t* name = (const uint8_t*)entry.name.data();
    Put16(extra, kUnicodePathTag);
    Put16(extra, (uint16_t)(kUnicodePathName + entry.name.size()));
    extra.push_back(kUnicodePathVersion);
    Put32(extra, ~AdvanceCrc(0xFFFFFFFFu, name, (int)entry.name.size()));   // of the header's name
    PutBytes(extra, entry.name);
  }
  if (entry.aesStrength) {
    Put16(extra, kAesFieldTag);
    Put16(extra, kAesFieldSize);
    Put16(extra, kAe2);
    PutBytes(extra, "AE");
    extra.push_back(entry.aesStrength);
    Put16(extra, entry.method);
  }
  return extra;
}

// The fields local and central headers share, from "version needed" to
// the extra field's length; with zip64 the version is 4.5 (AES: 5.1), and with
// bothSizes (a local header's ZIP64 field) both sizes are marked.
void PutCommonFields(std::vector<uint8_t>& out, const ZipEntry& entry, bool zip64, bool bothSizes,
                     size_t extraLength) {
  bool ascii = IsAsciiName(entry);
  bool aes = entry.aesStrength != 0;
  Put16(out, aes ? kVersion51 : zip64 ? kVersion45 : entry.method == kMethodDeflated || entry.encrypted ? kVersion20
                                                                                                      : kVersion10);
  Put16(out, (uint16_t)((entry.encrypted || aes ? kFlagEncrypted : 0) | (ascii ? 0 : kFlagUtf8Name)));
  Put16(out, aes ? kMethodAes : entry.method);
  Put16(out, entry.dosTime);
  Put16(out, entry.dosDate);
  Put32(out, aes ? 0 : entry.crc32);
  Put32(out, bothSizes ? kZip64Marker32 : Field32(entry.compressedSize));
  Put32(out, bothSizes ? kZip64Marker32 : Field32(entry.uncompressedSize));
  Put16(out, (uint16_t)entry.name.size());
  Put16(out, (uint16_t)extraLength);
}

// The local header of entry, its name and extra field; with large, the
// ZIP64 field of both sizes.
std::vector<uint8_t> LocalHeader(const ZipEntry& entry, bool large) {
  const uint64_t sizes[2] = {entry.uncompressedSize, entry.compressedSize};
  std::vector<uint8_t> extra = ExtraField(entry, sizes, large ? 2 : 0, true);
  std::vector<uint8_t> out;
  Put32(out, ZipSignature(kLocalKind));
  PutCommonFields(out, entry, large, large, extra.size());
  PutBytes(out, entry.name);
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

}  // namespace

bool ZipFileWriter::Fail() {
  if (!failed_) errno_ = errno;
  failed_ = true;
  return false;
}

bool ZipFileWriter::Put(const std::vector<uint8_t>& bytes) { return Append(bytes.data(), bytes.size()); }

void ZipFileWriter::Open(const std::string& path, const std::string& shown) {
  path_ = path;
  shown_ = shown;
}

bool ZipFileWriter::Append(const uint8_t* bytes, size_t count) {
  if (failed_) return false;
  errno = 0;
  if (!file_.is_open()) file_.open(path_, std::ios::binary | std::ios::trunc);
  if (!file_) return Fail();
  if (!file_.write((const char*)bytes, (std::streamsize)count)) return Fail();
  at_ += count;
  return true;
}

bool ZipFileWriter::Add(ZipEntry& entry) {
  entry.compressedSize = entry.data.size();
  const bool large = entry.uncompressedSize >= kZip64Marker32 || entry.compressedSize >= kZip64Marker32;
  directory_.push_back({ZipEntry(), at_, large});
  if (!Put(LocalHeader(entry, large)) || !Put(entry.data)) return false;
  std::vector<uint8_t>().swap(entry.data);
  directory_.back().entry = entry;
  return true;
}

bool ZipFileWriter::Begin(const ZipEntry& entry, bool large) {
  directory_.push_back({entry, at_, large});
  if (!Put(LocalHeader(entry, large))) return false;
  dataStart_ = at_;
  return true;
}

bool ZipFileWriter::Restart() {
  if (failed_) return false;
  errno = 0;
  if (!file_.seekp((std::streamoff)dataStart_)) return Fail();
  at_ = dataStart_;
  return true;
}

bool ZipFileWriter::End(const ZipEntry& entry) {
  Written& written = directory_.back();
  written.entry = entry;
  written.entry.data.clear();
  const uint64_t end = at_;
  errno = 0;
  if (failed_ || !file_.seekp((std::streamoff)written.offset)) return Fail();
  at_ = written.offset;
  if (!Put(LocalHeader(written.entry, written.large))) return false;
  if (!file_.seekp((std::streamoff)end)) return Fail();
  at_ = end;
  return true;
}

bool ZipFileWriter::Close(std::string& error) {
  const uint64_t directoryStart = at_;
  std::vector<uint8_t> out;
  for (const Written& written : directory_) {
    const ZipEntry& entry = written.entry;
    const uint64_t values[3] = {entry.uncompressedSize, entry.compressedSize, written.offset};
    const bool zip64 = values[0] >= kZip64Marker32 || values[1] >= kZip64Marker32 || values[2] >= kZip64Marker32;
    std::vector<uint8_t> extra = ExtraField(entry, values, 3, false);
    Put32(out, ZipSignature(kCentralKind));
    Put16(out, (uint16_t)(kHostDos << 8 | (zip64 ? kVersion45 : kVersion20)));
    PutCommonFields(out, entry, zip64, false, extra.size());
    Put16(out, 0);   // comment length
    Put16(out, 0);   // disk number
    Put16(out, 0);   // internal attributes
    Put32(out, entry.attributes);
    Put32(out, Field32(written.offset));
    PutBytes(out, entry.name);
    out.insert(out.end(), extra.begin(), extra.end());
  }
  const uint64_t directorySize = out.size();
  const uint64_t count = directory_.size();
  // Format note: as Info-ZIP's zip does, the ZIP64 end record and its
  // locator are written only when a value does not fit the end record:
  // more than 65,535 entries, or a directory size or offset past 32 bits.
  if (count > kZip64Marker16 || directorySize >= kZip64Marker32 || directoryStart >= kZip64Marker32) {
    const uint64_t record = directoryStart + out.size();
    Put32(out, Zip64EndSignature());
    Put64(out, kZip64EndRecordSize - 12);   // the bytes behind this field
    Put16(out, (uint16_t)(kHostDos << 8 | kVersion45));
    Put16(out, kVersion45);
    Put32(out, 0);   // this disk
    Put32(out, 0);   // the directory's disk
    Put64(out, count);
    Put64(out, count);
    Put64(out, directorySize);
    Put64(out, directoryStart);
    Put32(out, ZipSignature(kZip64LocatorKind));
    Put32(out, 0);   // the disk of the ZIP64 end record
    Put64(out, record);
    Put32(out, 1);   // disks in all
  }
  const uint16_t count16 = count > kZip64Marker16 ? kZip64Marker16 : (uint16_t)count;
  Put32(out, ZipSignature(kEndKind));
  Put16(out, 0);   // this disk
  Put16(out, 0);   // the directory's disk
  Put16(out, count16);
  Put16(out, count16);
  Put32(out, Field32(directorySize));
  Put32(out, Field32(directoryStart));
  Put16(out, 0);   // comment length
  Put(out);
  errno = 0;
  file_.close();
  if (!file_) Fail();
  // An entry written anew as stored may have left the file longer than
  // the archive.
  std::error_code cut;
  if (!failed_) std::filesystem::resize_file(path_, at_, cut);
  if (!failed_ && !cut) return true;
  error = "cannot write " + shown_ + ": " + (failed_ ? std::strerror(errno_ ? errno_ : EIO) : cut.message());
  return false;
}
