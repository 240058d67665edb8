/*
 * Start creates the certificates, lays the test authority over the system bundle, writes the site
 * files and nginx.conf, launches nginx in the foreground and then waits until each of the three
 * loopback addresses accepts connections. All generated files live in one temporary directory,
 * which nginx also uses as its prefix and for its pid and error log. The destructor undoes only
 * the steps that succeeded, tracked by m_nginx and m_mounted. The test calls Start once, after
 * writing the hosts file, and checks the returned string.
 */
#pragma once
// RDAP services for tests: nginx serving RDAP answers over HTTPS on loopback
// addresses of the test's private namespace (rdap.registry.test 127.0.0.7,
// rdap.registrar.test 127.0.0.8, rdap.selfsigned.test 127.0.0.9). The test's
// certificate authority is laid over the system's certificate store inside
// the namespace only (a private mount), so the client verifies certificates
// exactly as it does for real services; the self-signed site must be refused.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"

namespace testsupport {

class CRdapTestSite {
public:
    // Hosts-file lines (address, tab, name) that the test appends after the localhost line, so the
    // three service names resolve to the addresses nginx binds.
    static constexpr const char* kHosts =
        "127.0.0.7\trdap.registry.test\n127.0.0.8\trdap.registrar.test\n127.0.0.9\trdap.selfsigned.test\n";
    // Server list lines that send ".test" and addresses to these services.
    static constexpr const char* kListEntries =
        "<S><Domain>.test</Domain><Server>whois.nowhere.test</Server><Rdap>https://rdap.registry.test/v1/</Rdap></S>"
        "<S><Domain>.bad</Domain><Server>whois.nowhere.test</Server><Rdap>https://rdap.selfsigned.test/</Rdap></S>"
        "<S><Domain>ip</Domain><Server>whois.nowhere.test</Server><Rdap>https://rdap.registry.test/arin/</Rdap></S>";

    // Empty when the site runs; otherwise what went wrong.
    std::string Start()
    {
        // Certificates come first because nginx.conf names their .crt and .key files and nginx
        // would not start without them.
        if (std::string error = MakeCertificates(); !error.empty()) return error;
        MakeSite();
        // "daemon off" keeps the nginx master in the foreground so the started process is the
        // server that StopProcess ends; -e puts early startup errors into m_dir, where Start can
        // read them.
        m_nginx = StartProcess({"nginx", "-p", m_dir.Path(), "-c", m_dir.File("nginx.conf"), "-e",
                                m_dir.File("error.log"), "-g", "daemon off;"});
        if (m_nginx <= 0) return "nginx did not start";
        // One nginx process serves all three addresses, but each bind can lag behind the start, so
        // every address is probed on its own.
        for (const char* address : {"127.0.0.7", "127.0.0.8", "127.0.0.9"})
            if (!WaitForPort(address, 443)) return "nginx does not listen: " + m_dir.Read("error.log");
        return {};
    }
    // m_nginx stays -1 and m_mounted false when Start stopped early, so only work that actually
    // happened is undone.
    ~CRdapTestSite()
    {
        if (m_nginx > 0) StopProcess(m_nginx);
        if (m_mounted) umount(kSystemBundle);
    }

private:
    // Target of the bind mount; while it is mounted, this path shows the test bundle instead.
    static constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

    // Empty string on exit code 0, otherwise the command output, so calls chain by testing
    // error.empty().
    std::string Openssl(const std::vector<std::string>& words)
    {
        std::vector<std::string> argv{"openssl"};
        argv.insert(argv.end(), words.begin(), words.end());
        const CommandResult result = RunCommand(argv);
        return result.exitCode == 0 ? std::string() : "openssl failed: " + result.output;
    }

    // After the first failing openssl step, every later one is skipped and its error is returned,
    // but the .ext files are still written.
    std::string MakeCertificates()
    {
        // -nodes leaves the keys unencrypted, so nginx loads them without a passphrase.
        std::string error = Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                     "/CN=Larkspur test CA", "-keyout", m_dir.File("ca.key"), "-out", m_dir.File("ca.crt")});
        for (const char* host : {"rdap.registry.test", "rdap.registrar.test"}) {
            const std::string name(host);
            // The client checks the host name against subjectAltName, and the signing step takes
            // extensions from this file.
            m_dir.Write(name + ".ext", "subjectAltName=DNS:" + name + "\n");
            if (error.empty())
                error = Openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout",
                                 m_dir.File(name + ".key"), "-out", m_dir.File(name + ".csr")});
            if (error.empty())
                error = Openssl({"x509", "-req", "-in", m_dir.File(name + ".csr"), "-CA", m_dir.File("ca.crt"), "-CAkey",
                                 m_dir.File("ca.key"), "-CAcreateserial", "-days", "2", "-extfile",
                                 m_dir.File(name + ".ext"), "-out", m_dir.File(name + ".crt")});
        }
        // A certificate no authority the client trusts has signed.
        if (error.empty())
            error = Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                             "/CN=rdap.selfsigned.test", "-addext", "subjectAltName=DNS:rdap.selfsigned.test",
                             "-keyout", m_dir.File("self.key"), "-out", m_dir.File("self.crt")});
        if (!error.empty()) return error;
        // The bundle holds the test authority alone, so in the namespace nothing else verifies,
        // the self-signed certificate included.
        m_dir.Write("bundle.crt", m_dir.Read("ca.crt"));
        if (mount(m_dir.File("bundle.crt").c_str(), kSystemBundle, nullptr, MS_BIND, nullptr) != 0)
            return "cannot lay the test authority over the certificate store";
        // Set only after a successful mount so the destructor never unmounts something it did not
        // mount.
        m_mounted = true;
        return {};
    }

    // The JSON answers are static files whose paths under site/ match the RDAP URLs, because
    // nginx's root is site/.
    void MakeSite()
    {
        const std::string site = m_dir.File("site");
        std::filesystem::create_directories(site + "/v1/domain");
        std::filesystem::create_directories(site + "/registrar/domain");
        std::filesystem::create_directories(site + "/ripe/ip");
        // The "related" link to the registrar is what the test expects to be followed and joined
        // into the same answer.
        m_dir.Write("site/v1/domain/example.test", R"({"objectClassName":"domain","handle":"2336799_DOMAIN_TEST-VRSN",
          "ldhName":"EXAMPLE.TEST","status":["client delete prohibited","client transfer prohibited","active"],
          "events":[{"eventAction":"registration","eventDate":"2001-02-03T04:05:06Z"},
                    {"eventAction":"expiration","eventDate":"2027-02-03T04:05:06Z"},
                    {"eventAction":"last changed","eventDate":"2026-08-14T07:01:38Z"}],
          "secureDNS":{"delegationSigned":true},
          "nameservers":[{"objectClassName":"nameserver","ldhName":"NS1.EXAMPLE.TEST"},
                         {"objectClassName":"nameserver","ldhName":"NS2.EXAMPLE.TEST"}],
          "entities":[{"objectClassName":"entity","handle":"376","roles":["registrar"],
                       "vcardArray":["vcard",[["version",{},"text","4.0"],["fn",{},"text","Example Registrar, Inc."]]]}],
          "links":[{"rel":"related","type":"application/rdap+json","href":"https://rdap.registrar.test/registrar/domain/example.test"}]})");
        m_dir.Write("site/registrar/domain/example.test", R"({"objectClassName":"domain","ldhName":"EXAMPLE.TEST",
          "entities":[{"roles":["registrant"],"vcardArray":["vcard",[["fn",{},"text","Example Holder"],
                        ["org",{},"text","Example Holdings"],["adr",{},"text",["","",["1 Main Street"],"Amsterdam","","1000 AA","NL"]]]]},
                      {"roles":["abuse"],"vcardArray":["vcard",[["fn",{},"text","Abuse desk"],
                        ["email",{},"text","abuse@registrar.example.test"],["tel",{"type":"voice"},"uri","tel:+31.201234567"]]]}]})");
        m_dir.Write("site/ripe/ip/192.0.2.1", R"({"objectClassName":"ip network","handle":"TEST-NET-1",
          "startAddress":"192.0.2.0","endAddress":"192.0.2.255","country":"ZZ"})");
        // default_type makes the extensionless answer files go out as application/rdap+json, and
        // the rewrite flag "redirect" makes nginx send a temporary redirect.
        const std::string server = R"(
  server {
    listen %ADDR%:443 ssl;
    server_name %NAME%;
    ssl_certificate %DIR%/%CERT%.crt;
    ssl_certificate_key %DIR%/%CERT%.key;
    root %DIR%/site;
    default_type application/rdap+json;
    location /arin/ip/ { rewrite ^/arin/ip/(.*)$ https://rdap.registry.test/ripe/ip/$1 redirect; }
  })";
        // Replaces every occurrence of each key in a copy of the template, e.g. the third call
        // turns %DIR%/%CERT%.crt into the temporary directory's self.crt.
        auto fill = [&](std::string text, const std::string& address, const std::string& name, const std::string& cert) {
            for (const auto& [key, value] : {std::pair<std::string, std::string>{"%ADDR%", address}, {"%NAME%", name},
                                             {"%CERT%", cert}, {"%DIR%", m_dir.Path()}}) {
                for (size_t at = text.find(key); at != std::string::npos; at = text.find(key))
                    text.replace(at, key.size(), value);
            }
            return text;
        };
        // nginx's workers drop to an unprivileged user: the site must be readable to it.
        namespace fs = std::filesystem;
        // Others may only traverse the top directory: workers reach site files by path without
        // listing it.
        fs::permissions(m_dir.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // Directories below site get read and traverse bits for everyone and files get read bits;
        // the iterator does not visit site itself, so it is set afterwards.
        for (const auto& item : fs::recursive_directory_iterator(site)) {
            fs::permissions(item.path(), item.is_directory() ? fs::perms::owner_all | fs::perms::group_exec |
                                                                   fs::perms::others_exec | fs::perms::group_read |
                                                                   fs::perms::others_read
                                                             : fs::perms::owner_read | fs::perms::owner_write |
                                                                   fs::perms::group_read | fs::perms::others_read);
        }
        fs::permissions(site, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        // The pid file sits in m_dir so no system path is touched; the three server blocks share
        // one http block.
        m_dir.Write("nginx.conf", "worker_processes 1;\npid " + m_dir.File("nginx.pid") +
                                    ";\nevents {}\nhttp {\n  access_log off;\n" +
                                    fill(server, "127.0.0.7", "rdap.registry.test", "rdap.registry.test") +
                                    fill(server, "127.0.0.8", "rdap.registrar.test", "rdap.registrar.test") +
                                    fill(server, "127.0.0.9", "rdap.selfsigned.test", "self") + "\n}\n");
    }

    // Returns false if nothing accepts within 20 s, with about 20 ms between tries.
    static bool WaitForPort(const char* address, uint16_t port)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // A new socket for each try, because a socket whose connect failed is closed and not
            // reused.
            const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in target{};
            target.sin_family = AF_INET;
            target.sin_port = htons(port);
            inet_pton(AF_INET, address, &target.sin_addr);
            const bool open = connect(probe, reinterpret_cast<sockaddr*>(&target), sizeof(target)) == 0;
            close(probe);
            if (open) return true;
            // Polling a port nginx has not bound yet: a short pause between tries.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    TempDir m_dir;
    // Any value not above zero means there is no process to stop.
    pid_t m_nginx = -1;
    bool m_mounted = false;
};

}  // namespace testsupport
