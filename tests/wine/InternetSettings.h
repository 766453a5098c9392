// A Wine prefix's Internet settings for tests that go on line through the loopback fixture
// server: the server as proxy, and its test authority among the trusted roots (or out again).
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "support/sysutils.h"

namespace sleevo::testing {

inline bool SetProxy(const std::string& server) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                      nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const DWORD enable = 1;
  bool ok = RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable) ==
            ERROR_SUCCESS;
  ok = ok && RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                            DWORD(server.size() + 1)) == ERROR_SUCCESS;
  RegDeleteValueA(key, "ProxyOverride");
  RegCloseKey(key);
  return ok;
}

// Adds the PEM certificate at a Unix path to the machine's trusted roots, where WinInet's check
// of a server certificate looks, or takes it out. Wine reads the roots once per process: a
// change shows in the processes started after it.
inline bool SetTrust(const std::string& unixPath, bool trust) {
  std::string path = "Z:" + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  const std::string pem = ReadWholeFile(path);
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), DWORD(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                            nullptr))
    return false;
  std::string der(size, '\0');
  if (!CryptStringToBinaryA(pem.c_str(), DWORD(pem.size()), CRYPT_STRING_BASE64HEADER,
                            reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
    return false;
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
  if (!root) return false;
  PCCERT_CONTEXT added = nullptr;
  BOOL ok = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size,
                                             CERT_STORE_ADD_REPLACE_EXISTING, &added);
  if (ok && !trust)
    ok = CertDeleteCertificateFromStore(added);  // frees the context
  else if (added)
    CertFreeCertificateContext(added);
  CertCloseStore(root, 0);
  return ok != FALSE;
}

}  // namespace sleevo::testing
