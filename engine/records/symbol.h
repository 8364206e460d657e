#pragma once

#include <QString>

// The interface's symbols, one enumerator per system symbol name of the design ("lock.fill" is
// lockFill). An enum rather than the names themselves, so that a misspelt symbol fails to build
// instead of showing a placeholder; widgets/symbols draws each one.
enum class Symbol : unsigned char {
    // Panes and navigation.
    person2Fill,
    person3Fill,
    clockFill,
    starFill,
    personCropCircleBadgePlus,
    sparkles,
    moonZzzFill,
    hourglass,
    arrowTriangleMerge,
    trashFill,
    trash,
    trashCircleFill,
    lockShieldFill,
    lockShield,
    checkmarkShieldFill,
    questionmarkCircleFill,
    externaldriveFill,
    arrowDownDocFill,
    gearshapeFill,
    infoCircleFill,
    infoCircle,
    // Window, lock and reminders.
    arrowClockwise,
    magnifyingglass,
    lockFill,
    lockOpen,
    keyFill,
    qrcode,
    clockBadgeExclamationmarkFill,
    arrowDownCircleFill,
    bellBadgeFill,
    docTextFill,
    docOnDoc,
    folder,
    squareAndArrowUp,
    xmark,
    // States.
    checkmarkCircleFill,
    checkmarkCircle,
    checkmarkSealFill,
    exclamationmarkTriangleFill,
    exclamationmarkTriangle,
    xmarkOctagonFill,
    minusCircleFill,
    largecircleFillCircle,
    circle,
    wifiSlash,
    handTap,
    handRaisedSlash,
    handPointRightFill,
    arrowUturnBackward,
    arrowUturnBackwardCircleFill,
    arrowUpArrowDown,
    // People and channels.
    personFill,
    number,
    personCropCircle,
    personCropCircleFill,
    personCropCircleBadgeQuestionmark,
    phoneFill,
    phoneBadgeCheckmark,
    messageFill,
    bubbleLeftAndBubbleRightFill,
    paperplaneFill,
    iphone,
    calendar,
    chartBarFill,
};

// Every symbol, in the order above.
inline constexpr int symbolCount = int(Symbol::chartBarFill) + 1;

// The design's system symbol name of a symbol ("lock.fill"), for reports such as the load tool's.
QString symbolName(Symbol symbol);
