// Prepares a Wine prefix for tests that go on line through the loopback fixture server: its
// Internet settings name the server as proxy, and its trusted roots hold (or no longer hold) the
// server's test authority.
// Usage: internet_settings PROXY CA_PEM trust|untrust   (CA_PEM a Unix path)
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>

#include "support/sysutils.h"

namespace {

bool SetProxy(const std::string& server) {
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

bool SetTrust(const std::string& unixPath, bool trust) {
  std::string path = "Z:" + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  const std::string pem = sleevo::ReadWholeFile(path);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::printf("usage: internet_settings PROXY CA_PEM trust|untrust\n");
    return 2;
  }
  const bool trust = std::string(argv[3]) == "trust";
  try {
    if (trust && !SetProxy(argv[1])) {
      std::printf("cannot set the proxy\n");
      return 1;
    }
    if (!SetTrust(argv[2], trust)) {
      std::printf("cannot change the trusted roots\n");
      return 1;
    }
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    return 1;
  }
  return 0;
}
