/*
 * Turns a Symbol into its dotted system symbol name through one switch, which keeps no state and
 * does not depend on the enumerators' order. The compiler checks the spelling of the enumerators
 * but not of the literals, so a slip inside a literal still builds and shows up only in the
 * output. A new symbol needs both its enumerator and a case here.
 */
#include "engine/records/symbol.h"

// QStringLiteral lays out the characters at compile time, so a call neither allocates nor copies
// them.
QString symbolName(Symbol symbol)
{
    // Without a default label, compilers that warn about unhandled enumerators (-Wswitch in GCC
    // and Clang) can point out a symbol added without its name; a default would silence them.
    switch (symbol) {
    // A digit forms a segment of its own and a capital starts another: person2Fill splits into
    // person, 2 and Fill, giving "person.2.fill".
    case Symbol::person2Fill: return QStringLiteral("person.2.fill");
    case Symbol::person3Fill: return QStringLiteral("person.3.fill");
    case Symbol::clockFill: return QStringLiteral("clock.fill");
    case Symbol::starFill: return QStringLiteral("star.fill");
    case Symbol::personCropCircleBadgePlus: return QStringLiteral("person.crop.circle.badge.plus");
    case Symbol::sparkles: return QStringLiteral("sparkles");
    case Symbol::moonZzzFill: return QStringLiteral("moon.zzz.fill");
    case Symbol::hourglass: return QStringLiteral("hourglass");
    case Symbol::arrowTriangleMerge: return QStringLiteral("arrow.triangle.merge");
    case Symbol::trashFill: return QStringLiteral("trash.fill");
    case Symbol::trash: return QStringLiteral("trash");
    case Symbol::trashCircleFill: return QStringLiteral("trash.circle.fill");
    case Symbol::lockShieldFill: return QStringLiteral("lock.shield.fill");
    case Symbol::lockShield: return QStringLiteral("lock.shield");
    case Symbol::checkmarkShieldFill: return QStringLiteral("checkmark.shield.fill");
    case Symbol::questionmarkCircleFill: return QStringLiteral("questionmark.circle.fill");
    // A compound word is one segment: externaldrive has no inner capital and takes no dot, so the
    // only dot comes from Fill.
    case Symbol::externaldriveFill: return QStringLiteral("externaldrive.fill");
    case Symbol::arrowDownDocFill: return QStringLiteral("arrow.down.doc.fill");
    case Symbol::gearshapeFill: return QStringLiteral("gearshape.fill");
    case Symbol::infoCircleFill: return QStringLiteral("info.circle.fill");
    case Symbol::infoCircle: return QStringLiteral("info.circle");
    case Symbol::arrowClockwise: return QStringLiteral("arrow.clockwise");
    case Symbol::magnifyingglass: return QStringLiteral("magnifyingglass");
    case Symbol::lockFill: return QStringLiteral("lock.fill");
    case Symbol::lockOpen: return QStringLiteral("lock.open");
    case Symbol::keyFill: return QStringLiteral("key.fill");
    case Symbol::qrcode: return QStringLiteral("qrcode");
    case Symbol::clockBadgeExclamationmarkFill: return QStringLiteral("clock.badge.exclamationmark.fill");
    case Symbol::arrowDownCircleFill: return QStringLiteral("arrow.down.circle.fill");
    case Symbol::bellBadgeFill: return QStringLiteral("bell.badge.fill");
    case Symbol::docTextFill: return QStringLiteral("doc.text.fill");
    case Symbol::docOnDoc: return QStringLiteral("doc.on.doc");
    case Symbol::folder: return QStringLiteral("folder");
    case Symbol::squareAndArrowUp: return QStringLiteral("square.and.arrow.up");
    case Symbol::xmark: return QStringLiteral("xmark");
    case Symbol::checkmarkCircleFill: return QStringLiteral("checkmark.circle.fill");
    case Symbol::checkmarkCircle: return QStringLiteral("checkmark.circle");
    case Symbol::checkmarkSealFill: return QStringLiteral("checkmark.seal.fill");
    case Symbol::exclamationmarkTriangleFill: return QStringLiteral("exclamationmark.triangle.fill");
    case Symbol::exclamationmarkTriangle: return QStringLiteral("exclamationmark.triangle");
    case Symbol::xmarkOctagonFill: return QStringLiteral("xmark.octagon.fill");
    case Symbol::minusCircleFill: return QStringLiteral("minus.circle.fill");
    // The order of the segments belongs to the name: fill stands in the middle here, not at the
    // end.
    case Symbol::largecircleFillCircle: return QStringLiteral("largecircle.fill.circle");
    case Symbol::circle: return QStringLiteral("circle");
    case Symbol::wifiSlash: return QStringLiteral("wifi.slash");
    case Symbol::handTap: return QStringLiteral("hand.tap");
    case Symbol::handRaisedSlash: return QStringLiteral("hand.raised.slash");
    case Symbol::handPointRightFill: return QStringLiteral("hand.point.right.fill");
    case Symbol::arrowUturnBackward: return QStringLiteral("arrow.uturn.backward");
    case Symbol::arrowUturnBackwardCircleFill: return QStringLiteral("arrow.uturn.backward.circle.fill");
    case Symbol::arrowUpArrowDown: return QStringLiteral("arrow.up.arrow.down");
    case Symbol::personFill: return QStringLiteral("person.fill");
    case Symbol::number: return QStringLiteral("number");
    case Symbol::personCropCircle: return QStringLiteral("person.crop.circle");
    case Symbol::personCropCircleFill: return QStringLiteral("person.crop.circle.fill");
    case Symbol::personCropCircleBadgeQuestionmark: return QStringLiteral("person.crop.circle.badge.questionmark");
    case Symbol::phoneFill: return QStringLiteral("phone.fill");
    case Symbol::phoneBadgeCheckmark: return QStringLiteral("phone.badge.checkmark");
    case Symbol::messageFill: return QStringLiteral("message.fill");
    case Symbol::bubbleLeftAndBubbleRightFill: return QStringLiteral("bubble.left.and.bubble.right.fill");
    case Symbol::paperplaneFill: return QStringLiteral("paperplane.fill");
    case Symbol::iphone: return QStringLiteral("iphone");
    case Symbol::calendar: return QStringLiteral("calendar");
    // symbolCount is this enumerator's value plus one, 63 + 1 = 64, so an enumerator added after
    // it must replace it in that sum.
    case Symbol::chartBarFill: return QStringLiteral("chart.bar.fill");
    }
    // Reached only by a value that is no enumerator, such as 64 cast to Symbol; the result is then
    // a null string. Casts of 0 to symbolCount - 1 each hit a case above.
    return {};
}
