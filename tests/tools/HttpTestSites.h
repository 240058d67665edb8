#pragma once
// Web sites for the HTTP checker's tests inside the private namespace: nginx
// on loopback with a page, a 404, a redirect, a POST sink that logs the body
// it got, a TLS site whose certificate (five days left) comes from a test
// certificate authority, and a TLS site with a self-signed certificate. The
// certificates are made with openssl in a scratch folder; the test authority
// is trusted by putting it in place of the system's certificate store (a
// bind mount, which only this namespace sees).
//
// Names in the namespace's hosts file: www.test, secure.test and self.test
// on 127.0.0.1, six.test only on ::1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/Netns.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace testsupport {

class CHttpTestSites {
public:
    static constexpr uint16_t kPlainPort = 8080;
    static constexpr uint16_t kTlsPort = 8443;
    static constexpr uint16_t kSelfSignedPort = 9443;

    // Empty when everything is up, else what failed.
    std::string Start() {
        WriteHosts("127.0.0.1\tlocalhost www.test secure.test self.test\n::1\tlocalhost six.test\n");
        if (std::string error = MakeCertificates(); !error.empty()) return error;
        RunCommand({"mkdir", "-p", m_dir.File("www")});
        m_dir.Write("nginx.conf", Config());
        m_nginx = StartProcess({"/usr/sbin/nginx", "-p", m_dir.Path(), "-c", m_dir.File("nginx.conf")});
        if (m_nginx <= 0) return "nginx did not start";
        for (uint16_t port : {kPlainPort, kTlsPort, kSelfSignedPort})
            if (!WaitForPort(port)) return "nginx does not listen on " + std::to_string(port) + ": " + m_dir.Read("error.log");
        return {};
    }
    ~CHttpTestSites() {
        if (m_nginx > 0) StopProcess(m_nginx);
    }

    // The access-log lines of the POST sink: method, URI, length, body.
    std::string PostLog() const { return m_dir.Read("post.log"); }
    const TempDir& Folder() const { return m_dir; }

    // Waits (with a deadline) until something accepts connections on 127.0.0.1:port.
    static bool WaitForPort(uint16_t port, std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in where{};
            where.sin_family = AF_INET;
            where.sin_port = htons(port);
            where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
            pollfd ready{fd, POLLOUT, 0};
            poll(&ready, 1, 100);
            int error = 0;
            socklen_t size = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
            const bool up = (ready.revents & POLLOUT) && error == 0;
            close(fd);
            if (up) return true;
            // Refused at once: give the server a moment without spinning.
            poll(nullptr, 0, 50);
        }
        return false;
    }

private:
    std::string MakeCertificates() {
        const std::string ec = "ec_paramgen_curve:prime256v1";
        const std::vector<std::vector<std::string>> steps = {
            {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", m_dir.File("ca.key"),
             "-out", m_dir.File("ca.crt"), "-days", "30", "-subj", "/CN=Larkspur Test CA"},
            {"openssl", "req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", m_dir.File("site.key"), "-out",
             m_dir.File("site.csr"), "-subj", "/CN=secure.test"},
            {"openssl", "x509", "-req", "-in", m_dir.File("site.csr"), "-CA", m_dir.File("ca.crt"), "-CAkey",
             m_dir.File("ca.key"), "-CAcreateserial", "-out", m_dir.File("site.crt"), "-days", "5", "-extfile",
             m_dir.File("san.ext")},
            {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", m_dir.File("self.key"),
             "-out", m_dir.File("self.crt"), "-days", "30", "-subj", "/CN=self.test", "-addext",
             "subjectAltName=DNS:self.test"},
            {"mount", "--bind", m_dir.File("ca.crt"), "/etc/ssl/certs/ca-certificates.crt"},
        };
        m_dir.Write("san.ext", "subjectAltName=DNS:secure.test\n");
        for (const auto& step : steps) {
            const CommandResult result = RunCommand(step);
            if (result.exitCode != 0) return step[0] + " " + step[1] + " failed: " + result.output;
        }
        return {};
    }

    std::string Config() const {
        const std::string dir = m_dir.Path();
        return "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + dir + "/nginx.pid;\n"
               "error_log " + dir + "/error.log;\nevents { worker_connections 1024; }\n"
               "http {\n"
               "  access_log off;\n"
               "  client_body_temp_path " + dir + "/body;\n  proxy_temp_path " + dir + "/proxy;\n"
               "  fastcgi_temp_path " + dir + "/fastcgi;\n  uwsgi_temp_path " + dir + "/uwsgi;\n"
               "  scgi_temp_path " + dir + "/scgi;\n"
               "  log_format post '$request_method $request_uri $content_length $request_body';\n"
               "  server {\n"
               "    listen 127.0.0.1:8080;\n    listen [::1]:8080;\n    root " + dir + "/www;\n"
               "    location = /ok { return 200 \"fine\\n\"; }\n"
               "    location = /moved { return 301 /ok; }\n"
               "    location = /sink { access_log " + dir + "/post.log post; proxy_pass http://127.0.0.1:8080/ok; }\n"
               "  }\n"
               "  server {\n    listen 127.0.0.1:8443 ssl;\n    server_name secure.test;\n"
               "    ssl_certificate " + dir + "/site.crt;\n    ssl_certificate_key " + dir + "/site.key;\n"
               "    location / { return 200 \"secure\\n\"; }\n  }\n"
               "  server {\n    listen 127.0.0.1:9443 ssl;\n    server_name self.test;\n"
               "    ssl_certificate " + dir + "/self.crt;\n    ssl_certificate_key " + dir + "/self.key;\n"
               "    location / { return 200 \"self\\n\"; }\n  }\n"
               "}\n";
    }

    TempDir m_dir;
    pid_t m_nginx = -1;
};

}  // namespace testsupport
