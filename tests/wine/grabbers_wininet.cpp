// Runs the grabbers through the WinInet transport against the loopback fixture server, which
// WinInet reaches as the proxy set in the Internet settings of this Wine prefix.
// Usage: grabbers_wininet PORT [CA_PEM]   (CA_PEM: the fixture's test authority, a Unix path; the
// fifth source is then run over HTTPS through the proxy's tunnels)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "../grabbers/MakeJpeg.h"
#include "InternetSettings.h"
#include "grabbers/cover_art_archive.h"
#include "grabbers/german_site.h"
#include "grabbers/metal_site.h"
#include "support/CoverNames.h"
#include "support/sysutils.h"

namespace {

using sleevo::testing::SetProxy;

bool SetTrust(const std::string& unixPath, bool trust) {
  try {
    return sleevo::testing::SetTrust(unixPath, trust);
  } catch (const std::exception& e) {
    std::printf("  error: %s\n", e.what());
    return false;
  }
}

int failures = 0;
void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

std::string Hex(const std::string& bytes) {
  static const char d[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A route of the fixture server, given as JSON in the control request's body.
void Route(THttpClient& control, const std::string& json) {
  control.SetRequestMethod("POST");
  control.ExecuteURL("http://fixture.control/route?" + json);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: grabbers_wininet PORT\n");
    return 2;
  }
  Check(SetProxy(std::string("127.0.0.1:") + argv[1]), "the proxy is set in the Internet settings");

  const std::string picture = sleevo::testing::MakeJpeg(16, 16);
  THttpClient control;
  control.Limits.IdleTimeoutMs = 5000;
  control.SetRequestMethod("POST");
  control.ExecuteURL("http://fixture.control/reset");
  control.ExecuteURL("http://fixture.control/route?{\"host\": \"imagenes-metal.example\", \"path\": \"/m/11.jpg\", "
                     "\"data_hex\": \"" + Hex(picture) + "\"}");

  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // Wine's process ids repeat from run to run in the same prefix: the tick count keeps the folder
  // of this run apart from what earlier runs left.
  const std::string root = std::string(temp) + "sleevo-grabbers-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(GetTickCount());
  const std::string covers = root + "\\covers";
  sleevo::ForceDirectories(root + "\\temp");

  TMetalSiteGrabber metal;
  metal.SetTempPath(root + "\\temp\\");
  metal.SetCoversPath(covers);
  metal.HTTP.Limits.IdleTimeoutMs = 5000;
  int packets = 0;
  metal.HTTP.OnPacketRead = [&](THttpClient&) { ++packets; };
  metal.Log = [](const std::string& line) { std::printf("  log: %s\n", line.c_str()); };
  int result = -99;
  try {
    result = metal.GetCover("Metallica", "Kill Em All", 1);
  } catch (const std::exception& e) {
    std::printf("  error: %s\n", e.what());
  }
  Check(result == 0, "the metal site grabber saves the front cover (result " + std::to_string(result) + ")");
  const std::string saved = sleevo::CoverSideFile(covers, "Metallica", "Kill Em All", "front");
  Check(Has(saved, "\\covers\\Metallica\\Metallica - Kill Em All-front.jpg"), "cover path uses backslashes: " + saved);
  Check(sleevo::FileExists(saved) && sleevo::ReadWholeFile(saved) == picture, "the saved file holds the picture");
  Check(packets >= 4, "OnPacketRead fired for every response");

  // A grabber whose picture answer is an HTML page: -2, and nothing under the cover name.
  TGermanSiteGrabber german;
  german.SetTempPath(root + "\\temp\\");
  german.SetCoversPath(covers);
  german.HTTP.Limits.IdleTimeoutMs = 5000;
  result = -99;
  try {
    result = german.GetCover("Abba", "Gold", 1);
  } catch (const std::exception& e) {
    std::printf("  error: %s\n", e.what());
  }
  Check(result == -2, "a page instead of a picture gives -2 (result " + std::to_string(result) + ")");
  Check(!sleevo::FileExists(sleevo::CoverSideFile(covers, "Abba", "Gold", "front")), "no file under the cover name");

  // Query escapes on the wire.
  THttpClient http;
  http.Limits.IdleTimeoutMs = 5000;
  try {
    http.ExecuteURL("http://h.example/s.php?l=C+C Music 100%25");
  } catch (const std::exception& e) {
    std::printf("  error: %s\n", e.what());
  }

  // Misbehaving servers end in errors within the bounds; the client works afterwards.
  for (const char* b : {"hang", "trickle", "reset", "huge", "gzipbomb"}) {
    control.SetRequestMethod("POST");
    control.ExecuteURL(std::string("http://fixture.control/route?{\"host\": \"bad.example\", \"path\": \"/") + b +
                       "\", \"behaviour\": \"" + b + "\"}");
    THttpClient bad;
    bad.Limits.IdleTimeoutMs = 1500;
    bad.Limits.TotalTimeoutMs = 3000;
    bad.Limits.MaxBodySize = 1 << 20;
    bad.Limits.MaxInflatedSize = 2 << 20;
    const DWORD start = GetTickCount();
    bool raised = false;
    try {
      bad.ExecuteURL(std::string("http://bad.example/") + b);
    } catch (const EHttpError& e) {
      raised = true;
      std::printf("  %s: %s after %lu ms\n", b, e.what(), static_cast<unsigned long>(GetTickCount() - start));
    }
    Check(raised, std::string("a server that misbehaves (") + b + ") gives an error");
  }

  // A quit while a search waits on a server that accepts and never answers: the cancel from
  // another thread reaches WinInet while it waits for the response, not after its time-outs.
  control.SetRequestMethod("POST");
  control.ExecuteURL("http://fixture.control/route?{\"host\": \"caratulas-metal.example\", \"path\": "
                     "\"/caratulas.html\", \"behaviour\": \"hang\"}");
  {
    TMetalSiteGrabber stuck;
    stuck.SetTempPath(root + "\\temp\\");
    stuck.SetCoversPath(covers);
    stuck.HTTP.Limits.IdleTimeoutMs = 30000;
    stuck.HTTP.Limits.TotalTimeoutMs = 60000;
    std::thread quit([&stuck] {
      Sleep(300);
      stuck.Cancel();
    });
    const DWORD start = GetTickCount();
    bool cancelled = false;
    try {
      stuck.GetCover("Iron Maiden", "Killers", 1);
    } catch (const EHttpCancelled&) {
      cancelled = true;
    } catch (const std::exception& e) {
      std::printf("  error: %s\n", e.what());
    }
    const DWORD spent = GetTickCount() - start;
    quit.join();
    Check(cancelled && spent < 2000,
          "a cancel during the wait for the response ends the search (" + std::to_string(spent) + " ms)");
  }
  // The total time limit reaches the same wait.
  {
    THttpClient slow;
    slow.Limits.IdleTimeoutMs = 30000;
    slow.Limits.TotalTimeoutMs = 800;
    const DWORD start = GetTickCount();
    bool raised = false;
    try {
      slow.ExecuteURL("http://caratulas-metal.example/caratulas.html");
    } catch (const EHttpError& e) {
      raised = std::string(e.what()) == "THttpClient: the request timed out";
      std::printf("  %s\n", e.what());
    }
    const DWORD spent = GetTickCount() - start;
    Check(raised && spent < 2000, "the total time limit ends the wait for the response (" + std::to_string(spent) + " ms)");
  }

  // Cover names that would be devices or lose their last dot are stored under safe names, and
  // what is written there reads back.
  {
    const std::string file = sleevo::CoverSideFile(covers, "con", "Aux.x", "front");
    Check(Has(file, "\\covers\\con_\\con - Aux.x-front.jpg"), "device name as artist folder: " + file);
    const std::string dotted = sleevo::CoverSideFile(covers, "Nul.x", "B", "back");
    Check(Has(dotted, "\\covers\\Nul_.x\\Nul_.x - B-back.jpg"), "device name with an extension: " + dotted);
    const std::string trailing = sleevo::CoverFolder(covers, "Dots..");
    Check(Has(trailing, "\\covers\\Dots-"), "trailing dot: " + trailing);
    for (const std::string& f : {file, dotted, sleevo::CoverSideFile(covers, "Dots..", "B", "front")}) {
      bool ok = false;
      try {
        sleevo::ForceDirectories(sleevo::ExtractFileDir(f));
        sleevo::WriteFileAtomic(f, picture);
        ok = sleevo::ReadWholeFile(f) == picture && sleevo::FileSize(f) == int64_t(picture.size());
      } catch (const std::exception& e) {
        std::printf("  error: %s\n", e.what());
      }
      Check(ok, "a cover written under " + f + " reads back");
    }
  }

  // The fifth source over HTTPS: WinInet's secure requests through the proxy's tunnel, the
  // archive's redirects followed by the client, the picture saved.
  if (argc >= 3) {
    const std::string group = "5b2c8d90-77aa-4c3e-8f10-2d9e6b1a0c42";
    const std::string release = "d4c3b2a1-0f9e-4d8c-a7b6-112233445566";
    const std::string answer = "{\"created\":\"2024-05-01T10:00:00.000Z\",\"count\":1,\"offset\":0,"
                               "\"release-groups\":[{\"id\":\"" + group + "\",\"score\":100,\"title\":\"Arrival\","
                               "\"primary-type\":\"Album\",\"artist-credit\":[{\"name\":\"ABBA\"}]}]}";
    Route(control, "{\"host\": \"musicbrainz.org\", \"path\": \"/ws/2/release-group/\", \"data_hex\": \"" +
                       Hex(answer) + "\"}");
    Route(control, "{\"host\": \"coverartarchive.org\", \"path\": \"/release-group/" + group +
                       "/front-1200\", \"behaviour\": \"redirect\", \"status\": 307, \"location\": "
                       "\"https://coverartarchive.org/release/" + release + "/1001-1200.jpg\"}");
    Route(control, "{\"host\": \"coverartarchive.org\", \"path\": \"/release/" + release +
                       "/1001-1200.jpg\", \"behaviour\": \"redirect\", \"location\": "
                       "\"https://ia800107.us.archive.org/7/items/gold-1200.jpg\"}");
    Route(control, "{\"host\": \"ia800107.us.archive.org\", \"path\": \"/7/items/gold-1200.jpg\", "
                   "\"data_hex\": \"" + Hex(picture) + "\"}");
    TCoverArtArchiveGrabber archive;
    archive.SetTempPath(root + "\\temp\\");
    archive.SetCoversPath(covers);
    archive.HTTP.Limits.IdleTimeoutMs = 5000;
    archive.Log = [](const std::string& line) { std::printf("  log: %s\n", line.c_str()); };
    Check(SetTrust(argv[2], true), "the fixture's test authority is trusted in this prefix");
    result = -99;
    try {
      result = archive.GetCover("ABBA", "Arrival", 1);
    } catch (const std::exception& e) {
      std::printf("  error: %s\n", e.what());
    }
    Check(result == 0, "the fifth source saves the front cover over HTTPS (result " + std::to_string(result) + ")");
    const std::string file = sleevo::CoverSideFile(covers, "ABBA", "Arrival", "front");
    Check(sleevo::FileExists(file) && sleevo::ReadWholeFile(file) == picture, "the saved file holds the picture");

    // A redirect from HTTPS to a plain address is refused before anything is asked there.
    Route(control, "{\"host\": \"coverartarchive.org\", \"path\": \"/release/" + release +
                       "/1001-1200.jpg\", \"behaviour\": \"redirect\", \"location\": "
                       "\"http://ia800107.us.archive.org/7/items/plain.jpg\"}");
    result = -99;
    try {
      result = archive.GetCover("ABBA", "Arrival", 1);
    } catch (const std::exception& e) {
      std::printf("  error: %s\n", e.what());
    }
    Check(result == -2, "a redirect to plain HTTP gives -2 (result " + std::to_string(result) + ")");

    // WinInet checks the certificate: one that does not name the host is refused, although its
    // authority is trusted. (Wine reads the trusted roots once per process, so a refusal for an
    // unknown authority cannot be shown in the same run; the native tests show that one.)
    bool refused = false;
    try {
      THttpClient unnamed;
      unnamed.Limits.IdleTimeoutMs = 5000;
      unnamed.ExecuteURL("https://unnamed-site.example/");
    } catch (const EHttpError& e) {
      refused = true;
      std::printf("  refused: %s\n", e.what());
    }
    Check(refused, "a certificate for other hosts is refused");
    Check(SetTrust(argv[2], false), "the test authority is taken out of the prefix again");
  }

  control.SetRequestMethod("GET");
  control.ExecuteURL("http://fixture.control/requests?format=lines");
  // WinInet names the default port in the proxy's absolute target; the request is the same.
  std::string wire = control.Stream();
  for (size_t at; (at = wire.find(".example:80/")) != std::string::npos;) wire.erase(at + 8, 3);
  std::printf("%s", wire.c_str());
  Check(Has(wire, "> POST http://caratulas-metal.example/caratulas.html HTTP/1.0\n"), "search request line");
  Check(Has(wire, "B Busca=Metallica\n"), "search body");
  Check(Has(wire, "H Content-Type: application/x-www-form-urlencoded\n"), "form content type");
  Check(Has(wire, "> POST http://caratulas-metal.example/fotos/ver.php HTTP/1.0\n"), "picture page request");
  Check(Has(wire, "> GET http://imagenes-metal.example/m/11.jpg HTTP/1.0\n"), "picture request");
  Check(Has(wire, "> POST http://cover-archiv.example/coversuche.php HTTP/1.0\n") && Has(wire, "B cate=2&q=Abba Gold\n"),
        "a blank in a POST body goes as typed");
  Check(Has(wire, "> GET http://h.example/s.php?l=C%2BC%20Music%20100%25 HTTP/1.0\n"), "\"+\" as %2B, blank and %");
  Check(Has(wire, "H User-Agent: sleevo\n"), "User-Agent");
  Check(!Has(wire, "H Referer:") && !Has(wire, "H Accept:") && !Has(wire, "H Accept-Encoding:"),
        "no Referer, Accept or Accept-Encoding");
  if (argc >= 3) {
    // Inside the tunnels the requests are in origin form; the Host header names the service.
    Check(Has(wire, "> GET /ws/2/release-group/?query=releasegroup%3A%22Arrival%22%20AND%20artist%3A%22ABBA%22"
                    "&limit=25&fmt=json HTTP/1.0\n"),
          "the search request, escaped as written");
    Check(Has(wire, "H Host: musicbrainz.org\n") && Has(wire, "H Host: ia800107.us.archive.org\n"),
          "the services' own host names");
    Check(Has(wire, "H User-Agent: sleevo/1.0 ( https://sleevo.example/ )\n"), "the fifth source's User-Agent");
    Check(!Has(wire, "plain.jpg"), "nothing asked at the plain address");
  }

  std::printf(failures == 0 ? "all checks passed\n" : "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
