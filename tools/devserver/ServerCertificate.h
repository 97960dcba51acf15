#pragma once
// A self-signed TLS server certificate for a list of host names (all in its subject alternative
// names), generated with OpenSSL, or loaded from PEM files.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace tovik::devserver {

class ServerCertificate {
public:
    // A new key pair (EC P-256) and a self-signed certificate valid for `hosts` (first host is the
    // subject's common name), valid from one day ago for `validDays`.
    static std::optional<ServerCertificate> generate(const std::vector<std::string>& hosts, int validDays = 30);
    // Loads "cert.pem" and "key.pem" from `folder`.
    static std::optional<ServerCertificate> loadFromFolder(const std::filesystem::path& folder);

    ServerCertificate(const ServerCertificate&);
    ServerCertificate& operator=(const ServerCertificate&);
    ServerCertificate(ServerCertificate&&) noexcept;
    ServerCertificate& operator=(ServerCertificate&&) noexcept;
    ~ServerCertificate();

    std::vector<std::uint8_t> der() const;
    std::string certificatePem() const;
    std::string privateKeyPem() const;
    // The DNS names of the certificate's subject alternative names.
    std::vector<std::string> dnsNames() const;

    // Borrowed pointers, valid while this object lives.
    X509* x509() const { return cert_; }
    EVP_PKEY* privateKey() const { return key_; }

    // Writes the certificate as PEM (a trust anchor file) / both PEMs as "cert.pem" and "key.pem".
    bool writeCertificatePem(const std::filesystem::path& file) const;
    bool writeToFolder(const std::filesystem::path& folder) const;

private:
    ServerCertificate(X509* cert, EVP_PKEY* key) : cert_(cert), key_(key) {}
    X509* cert_ = nullptr;
    EVP_PKEY* key_ = nullptr;
};

}  // namespace tovik::devserver
