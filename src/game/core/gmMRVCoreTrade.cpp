// The screen targets that map objects name before their screen opens: the
// shop map object's use hands the shop screen its shop, type and buyer.

#include "game/core/gmMRVCore.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"

#include <cstdlib>
#include <sstream>
#include <string>

void GMMRVCORE::ForwardInterfaceTarget(const std::string& args)
{
    // "SCREEN SERIAL [TYPE UNIT]": the object by the serial of its id.
    std::istringstream words(args);
    std::string screen, serialText, typeText, unitName;
    words >> screen >> serialText >> typeText >> unitName;
    if (screen != "Shop2Interface" || serialText.empty())
        return;
    const uint32_t serial = uint32_t(std::strtoul(serialText.c_str(), nullptr, 10));
    ZPUID object;
    for (const ZPUID& each : worldScene.MapObjects)
        if (const GMMRVActionClass* found = GMMRVActionClass::FromId(each); found && found->GetId().serial == serial)
            object = found->GetId();
    if (object.IsNull())
        return;
    ZPUID unit;
    if (const MRVUNIT* buyer = unitName.empty() || unitName == "-" ? nullptr : MRVUNIT::FindByUnitId(unitName.c_str()))
        unit = buyer->id;
    Tell(Shop2Open{object, int32_t(std::atoi(typeText.c_str())), unit});
}
