// Host and address fields: any text, as typed, pasted or imported with a session, through the
// validator, the typing filter and the forms a host takes on its way to a connection or a web address.
#include "core/model/HostAddress.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QString> warning = hostAddressWarning(text);
    if (warning && *warning != invalidIPAddressText && *warning != invalidHostNameText)
        std::abort();

    // The filter keeps only its own characters, so filtering again changes nothing.
    for (const bool subnet : {false, true}) {
        const QString kept = filterAddressInput(text, subnet);
        if (filterAddressInput(kept, subnet) != kept || kept.size() > text.size())
            std::abort();
    }

    // Plain decimal changes only a valid address, which stays valid.
    const QString decimal = plainDecimalIPv4(text);
    if (decimal != text && (warning || hostAddressWarning(decimal)))
        std::abort();
    (void)connectionHost(text);
    (void)webAddressHost(text);
    return 0;
}
