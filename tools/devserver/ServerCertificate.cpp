/*
 * Creates self-signed TLS server certificates, and loads, copies and exports a certificate
 * together with its private key. generate() builds a new pair in memory, while loadFromFolder()
 * reads back the cert.pem and key.pem that writeToFolder() writes. Each object owns one OpenSSL
 * reference to each handle: copying raises the counts, moving hands the pointers over and the
 * destructor releases them. Move construction leaves the source with null handles, so it must not
 * be exported afterwards.
 */
#include "devserver/ServerCertificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace tovik::devserver {

namespace {

bool addExtension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject because it signs itself. The "hash" key
    // identifier is computed from the subject's public key, so that key must already be set.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so the extension is freed here whether or not it was added.
    X509_EXTENSION_free(ext);
    return ok;
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    // The pointer refers to the BIO's own memory, so the text is copied before the caller frees
    // the BIO.
    return len > 0 ? std::string(data, static_cast<std::size_t>(len)) : std::string();
}

std::optional<std::string> readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool writeText(const std::filesystem::path& file, const std::string& text) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    // Flushing first brings out errors, such as a full disk, that buffered output would otherwise
    // hide until the stream closes.
    return static_cast<bool>(out.flush());
}

}  // namespace

std::optional<ServerCertificate> ServerCertificate::generate(const std::vector<std::string>& hosts, int validDays) {
    // The first host becomes the common name below, so the list must not be empty.
    if (hosts.empty()) return std::nullopt;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) return std::nullopt;
    X509* cert = X509_new();
    bool ok = cert != nullptr;
    if (ok) {
        // Versions count from zero, so 2 means X.509 v3, which extensions require.
        X509_set_version(cert, 2);
        unsigned char serial[16];
        RAND_bytes(serial, sizeof serial);
        // With the top bit clear, the serial encodes as a positive integer without an extra
        // leading zero byte; a first byte of 0xF3 becomes 0x73.
        serial[0] &= 0x7F;
        BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
        ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
        BN_free(bn);
    }
    if (ok) {
        // Validity starts a day in the past, so a client whose clock runs slightly behind still
        // accepts the certificate. With validDays 30 the whole span is 31 days.
        X509_gmtime_adj(X509_getm_notBefore(cert), -86400L);
        X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(validDays) * 86400L);
        ok = X509_set_pubkey(cert, key) == 1;
    }
    if (ok) {
        // This is the certificate's internal name object, so the entries are added in place. Using
        // the same name as issuer makes the certificate self-issued.
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Tovik local services"), -1, -1, 0);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(hosts.front().c_str()), -1, -1, 0);
        ok = X509_set_issuer_name(cert, name) == 1;
    }
    if (ok) {
        std::string san;
        // Hosts "a.test" and "b.test" give "DNS:a.test,DNS:b.test".
        for (const auto& host : hosts) san += (san.empty() ? "DNS:" : ",DNS:") + host;
        ok = addExtension(cert, NID_subject_alt_name, san) &&
             addExtension(cert, NID_basic_constraints, "critical,CA:FALSE") &&
             addExtension(cert, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
             addExtension(cert, NID_ext_key_usage, "serverAuth") &&
             addExtension(cert, NID_subject_key_identifier, "hash");
    }
    // Signing comes last because the signature covers all the fields set above. The call returns
    // the signature's size, hence the test against zero.
    if (ok) ok = X509_sign(cert, key, EVP_sha256()) > 0;
    if (!ok) {
        // X509_free accepts null, which covers a failed X509_new.
        X509_free(cert);
        EVP_PKEY_free(key);
        return std::nullopt;
    }
    return ServerCertificate(cert, key);
}

std::optional<ServerCertificate> ServerCertificate::loadFromFolder(const std::filesystem::path& folder) {
    auto certText = readText(folder / "cert.pem");
    auto keyText = readText(folder / "key.pem");
    if (!certText || !keyText) return std::nullopt;
    // The BIOs read the strings in place, so both texts must stay alive until parsing is done.
    BIO* certBio = BIO_new_mem_buf(certText->data(), static_cast<int>(certText->size()));
    BIO* keyBio = BIO_new_mem_buf(keyText->data(), static_cast<int>(keyText->size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO_free(keyBio);
    // Besides parse failures, this refuses a key that does not belong to the certificate.
    if (!cert || !key || X509_check_private_key(cert, key) != 1) {
        X509_free(cert);
        EVP_PKEY_free(key);
        return std::nullopt;
    }
    return ServerCertificate(cert, key);
}

ServerCertificate::ServerCertificate(const ServerCertificate& other) : cert_(other.cert_), key_(other.key_) {
    if (cert_) X509_up_ref(cert_);
    if (key_) EVP_PKEY_up_ref(key_);
}

ServerCertificate& ServerCertificate::operator=(const ServerCertificate& other) {
    if (this != &other) {
        // The old handles end up in the temporary, whose destructor releases them.
        ServerCertificate copy(other);
        std::swap(cert_, copy.cert_);
        std::swap(key_, copy.key_);
    }
    return *this;
}

ServerCertificate::ServerCertificate(ServerCertificate&& other) noexcept : cert_(other.cert_), key_(other.key_) {
    other.cert_ = nullptr;
    other.key_ = nullptr;
}

ServerCertificate& ServerCertificate::operator=(ServerCertificate&& other) noexcept {
    // The previous handles pass to the other object and are released when it is destroyed.
    std::swap(cert_, other.cert_);
    std::swap(key_, other.key_);
    return *this;
}

ServerCertificate::~ServerCertificate() {
    if (cert_) X509_free(cert_);
    if (key_) EVP_PKEY_free(key_);
}

std::vector<std::uint8_t> ServerCertificate::der() const {
    std::vector<std::uint8_t> out;
    // The first call only measures. The second writes and advances its pointer, which is why p is
    // separate from the vector's data.
    int len = i2d_X509(cert_, nullptr);
    if (len <= 0) return out;
    out.resize(static_cast<std::size_t>(len));
    unsigned char* p = out.data();
    i2d_X509(cert_, &p);
    return out;
}

std::string ServerCertificate::certificatePem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert_);
    std::string text = bioText(bio);
    BIO_free(bio);
    return text;
}

std::string ServerCertificate::privateKeyPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher is given, so the key is written unencrypted and loadFromFolder() needs no
    // passphrase.
    PEM_write_bio_PrivateKey(bio, key_, nullptr, nullptr, 0, nullptr, nullptr);
    std::string text = bioText(bio);
    BIO_free(bio);
    return text;
}

std::vector<std::string> ServerCertificate::dnsNames() const {
    std::vector<std::string> names;
    auto* sans = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert_, NID_subject_alt_name, nullptr, nullptr));
    // Without a subject alternative name extension the list is empty; the common name is not used
    // instead.
    if (!sans) return names;
    for (int i = 0; i < sk_GENERAL_NAME_num(sans); ++i) {
        const GENERAL_NAME* gn = sk_GENERAL_NAME_value(sans, i);
        if (gn->type != GEN_DNS) continue;
        const unsigned char* data = ASN1_STRING_get0_data(gn->d.dNSName);
        names.emplace_back(reinterpret_cast<const char*>(data), static_cast<std::size_t>(ASN1_STRING_length(gn->d.dNSName)));
    }
    GENERAL_NAMES_free(sans);
    return names;
}

bool ServerCertificate::writeCertificatePem(const std::filesystem::path& file) const {
    return writeText(file, certificatePem());
}

bool ServerCertificate::writeToFolder(const std::filesystem::path& folder) const {
    // The key is written only after the certificate succeeded.
    return writeText(folder / "cert.pem", certificatePem()) && writeText(folder / "key.pem", privateKeyPem());
}

}  // namespace tovik::devserver
