// libFuzzer target: DNS answers as a hostile server may send them, parsed by
// ldns and written by the record formatter of both DNS pages (every style,
// every record, and the Send-to target). Run by scripts/fuzz-dns.sh.
#include <cstddef>
#include <cstdint>

#include "platform/IpAddress.h"
#include "dns/DnsRecord.h"
#include "dns/DnsRecordFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ldns_pkt* packet = nullptr;
    if (ldns_wire2pkt(&packet, data, size) != LDNS_STATUS_OK || !packet) return 0;
    const std::vector<CDnsRecord> records = RecordsOfPacket(packet);
    ldns_pkt_free(packet);
    static const CDnsRecordFormatter query(DnsTtlStyle::Duration,
                                           [](const CIpAddress& address) { return address.ToText(); });
    static const CDnsRecordFormatter cache(DnsTtlStyle::Seconds);
    for (const CDnsRecord& record : records) {
        query.Format(record);
        cache.Format(record);
        DnsRecordTarget(record);
    }
    return 0;
}
