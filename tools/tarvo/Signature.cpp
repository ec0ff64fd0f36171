#include "tools/tarvo/Signature.h"

#include <stddef.h>

#include <string.h>

namespace {

#pragma pack(push, 1)
// The header of each entry of the certificate table.
struct CertificateHeader {
  uint32_t length;    // of the entry, header included
  uint16_t revision;  // certificateRevision
  uint16_t type;      // certificatePkcsSignedData
};
#pragma pack(pop)
static_assert(sizeof(CertificateHeader) == 8, "CertificateHeader is 8 bytes");
static_assert(offsetof(CertificateHeader, revision) == 4, "revision at 4");
static_assert(offsetof(CertificateHeader, type) == 6, "type at 6");

const uint16_t certificateRevision = 0x0200;
const uint16_t certificatePkcsSignedData = 0x0002;

size_t ReadThrough(void* context, uint64_t offset, void* buffer, size_t count) {
  return static_cast<InstallerReader*>(context)->ReadAt(offset, buffer, count);
}

}  // namespace

SignatureReport ReadSignature(InstallerReader& reader) {
  SignatureReport report;
  if (!FindCertificateTable(ReadThrough, &reader, reader.FileSize(), report.tableOffset, report.tableSize)) {
    report.text = "not signed (no certificate table)";
    return report;
  }
  CertificateHeader header;
  if (report.tableSize < sizeof header ||
      reader.ReadAt(report.tableOffset, &header, sizeof header) != sizeof header ||
      header.length < sizeof header || header.length > report.tableSize ||
      header.revision != certificateRevision || header.type != certificatePkcsSignedData) {
    report.state = signatureDamaged;
    report.text = "the certificate table at " + std::to_string(report.tableOffset) +
                  " holds no Authenticode (PKCS#7) signature";
    return report;
  }
  uint64_t tableEnd = uint64_t(report.tableOffset) + report.tableSize;
  if (tableEnd != reader.FileSize()) {
    report.state = signatureNotWhole;
    report.text = "signed, but the " + std::to_string(reader.FileSize() - tableEnd) +
                  " bytes behind the certificate table are not covered by the signature";
    return report;
  }
  report.state = signatureWhole;
  report.text = "signed (Authenticode, " + std::to_string(header.length - sizeof header) +
                " bytes of PKCS#7 signature ending the file; check the certificates with osslsigncode verify or "
                "signtool verify)";
  return report;
}
