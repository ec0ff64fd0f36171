#pragma once
// Whether an installer carries an Authenticode signature and whether that
// signature covers the whole file: a certificate table named by the PE
// header, holding a PKCS#7 signature, that ends the file (a signature
// covers everything in front of its table; bytes behind it are nobody's).
// Where the signature is over SHA-256, the file's Authenticode digest must
// be the one it carries. Whether the certificates are trusted is for
// osslsigncode or signtool.
#include <string>

#include "tools/pack/InstallerReader.h"

enum SignatureState {
  signatureAbsent,    // no certificate table
  signatureWhole,     // a PKCS#7 table that ends the file
  signatureNotWhole,     // bytes behind the table
  signatureNotMatching,  // the file's SHA-256 digest is not the one signed
  signatureDamaged       // a table whose header is not a PKCS#7 signature's
};

struct SignatureReport {
  SignatureState state = signatureAbsent;
  uint32_t tableOffset = 0;
  uint32_t tableSize = 0;
  std::string text;  // for the verify report
};

SignatureReport ReadSignature(InstallerReader& reader);
