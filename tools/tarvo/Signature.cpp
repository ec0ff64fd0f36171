/*
 * Reads an installer's certificate table and reports whether its Authenticode signature ends the
 * file and, for SHA-256, still fits the contents. ReadSignature locates the table, then tests its
 * header, its end and its digest in that order, returning at the first test that fails. The
 * signature is searched as plain bytes, not parsed as DER, and no certificate is checked. All
 * reading goes through the caller's InstallerReader.
 */
#include "tools/tarvo/Signature.h"

#include <string.h>

#include <vector>

#include "archive/ArchiveFormat.h"
#include "tools/tarvo/Sha256.h"

namespace {

// Adapts the reader to the callback FindCertificateTable takes; context must be the
// InstallerReader passed beside it.
size_t ReadThrough(void* context, uint64_t offset, void* buffer, size_t count) {
  return static_cast<InstallerReader*>(context)->ReadAt(offset, buffer, count);
}

// The object identifier of SHA-256 (2.16.840.1.101.3.4.2.1) as DER writes it.
const uint8_t sha256Identifier[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};

bool Contains(const std::vector<uint8_t>& haystack, const uint8_t* needle, size_t length) {
  if (haystack.size() < length) return false;
  // Adding length to i, rather than subtracting it from the size, keeps the unsigned arithmetic
  // from wrapping; equal sizes give one comparison, at 0.
  for (size_t i = 0; i + length <= haystack.size(); ++i) {
    if (memcmp(haystack.data() + i, needle, length) == 0) return true;
  }
  return false;
}

// Feeds the bytes from from up to but not including to; a range of 100000 goes in as 65536 and
// then 34464. An empty range succeeds and adds nothing.
bool HashRange(InstallerReader& reader, Sha256& hash, uint64_t from, uint64_t to) {
  std::vector<uint8_t> block(1 << 16);
  while (from < to) {
    size_t count = to - from < block.size() ? static_cast<size_t>(to - from) : block.size();
    if (reader.ReadAt(from, block.data(), count) != count) return false;
    hash.Update(block.data(), count);
    from += count;
  }
  return true;
}

// The Authenticode digest of an image laid out as signing tools leave it
// (every byte in front of the table, in file order): everything but the
// checksum, the security directory's entry and the table itself.
bool AuthenticodeDigest(InstallerReader& reader, const CertificateTablePlace& place, uint8_t digest[32]) {
  // HashRange would take a reversed range for an empty one and succeed, so the order of the three
  // places is settled first.
  if (!(place.checksumAt + 4 <= place.entryAt && place.entryAt + 8 <= place.offset)) return false;
  Sha256 hash;
  if (!HashRange(reader, hash, 0, place.checksumAt) || !HashRange(reader, hash, place.checksumAt + 4, place.entryAt) ||
      !HashRange(reader, hash, place.entryAt + 8, place.offset))
    return false;
  hash.Finish(digest);
  return true;
}

}  // namespace

SignatureReport ReadSignature(InstallerReader& reader) {
  SignatureReport report;
  CertificateTablePlace place;
  if (!FindCertificateTable(ReadThrough, &reader, reader.FileSize(), place)) {
    report.text = "not signed (no certificate table)";
    return report;
  }
  report.tableOffset = place.offset;
  report.tableSize = place.size;
  CertificateHeader header;
  // The order matters: header's fields mean something only once the read has filled it. The lower
  // bound on length keeps the subtraction that sizes the signature buffer from wrapping.
  if (report.tableSize < sizeof header ||
      reader.ReadAt(report.tableOffset, &header, sizeof header) != sizeof header ||
      header.length < sizeof header || header.length > report.tableSize ||
      header.revision != certificateRevision || header.type != certificatePkcsSignedData) {
    report.state = signatureDamaged;
    report.text = "the certificate table at " + std::to_string(report.tableOffset) +
                  " holds no Authenticode (PKCS#7) signature";
    return report;
  }
  // Widened first, since two 32-bit values can add up to more than 32 bits hold.
  uint64_t tableEnd = uint64_t(report.tableOffset) + report.tableSize;
  if (tableEnd != reader.FileSize()) {
    report.state = signatureNotWhole;
    report.text = "signed, but the " + std::to_string(reader.FileSize() - tableEnd) +
                  " bytes behind the certificate table are not covered by the signature";
    return report;
  }
  // The signature holds the digest it signed (an OCTET STRING of 32 bytes
  // for SHA-256): a file changed after signing no longer gives it.
  std::vector<uint8_t> signature(header.length - sizeof header);
  if (reader.ReadAt(report.tableOffset + sizeof header, signature.data(), signature.size()) != signature.size()) {
    report.state = signatureDamaged;
    report.text = "the certificate table cannot be read";
    return report;
  }
  std::string digestText = "its digest is not SHA-256 and was not compared";
  if (Contains(signature, sha256Identifier, sizeof sha256Identifier)) {
    // The tag and length bytes stand in front of the digest, so the search is for all 34 bytes
    // together.
    uint8_t digest[2 + 32] = {0x04, 0x20};
    // A digest that cannot be computed is reported the same way as one that differs.
    if (!AuthenticodeDigest(reader, place, digest + 2) || !Contains(signature, digest, sizeof digest)) {
      report.state = signatureNotMatching;
      report.text = "signed, but the file was changed after signing (its SHA-256 digest is not the one signed)";
      return report;
    }
    digestText = "its SHA-256 digest matches the file";
  }
  // Also reached without the SHA-256 identifier; then only the text tells that no digest was
  // compared.
  report.state = signatureWhole;
  report.text = "signed (Authenticode, " + std::to_string(signature.size()) +
                " bytes of PKCS#7 signature ending the file; " + digestText +
                "; check the certificates with osslsigncode verify or signtool verify)";
  return report;
}
