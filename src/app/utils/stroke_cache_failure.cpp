/*
 * Sorts a caught exception into a kind and a message by throwing it again and letting the catch
 * clauses choose by type.
 */
#include "utils/stroke_cache_failure.h"

#include "toolkit/channel/channel_codec_error.h"
#include "toolkit/json/json.h"
#include "toolkit/storage/private_directory.h"
#include "base/format_error.h"

#include <filesystem>
#include <new>

StrokeCacheFailure StrokeCacheFailure::of(std::exception_ptr failure) {
  try {
    // The pointer must not be null: rethrowing a null exception_ptr is undefined.
    std::rethrow_exception(failure);
  } catch (const CacheFileError& error) {
    return {Kind::fileSystem, QString::fromUtf8(error.what())};
  } catch (const std::filesystem::filesystem_error& error) {
    return {Kind::fileSystem, QString::fromUtf8(error.what())};
  } catch (const tk::PrivateDirectoryError& error) {
    return {Kind::fileSystem, QString::fromUtf8(error.what())};
  } catch (const tk::ChannelCodecError& error) {
    const QString message = QString::fromUtf8(error.what());
    // Only the word in the message tells truncation from other codec errors, so rewording that
    // text would change the kind reported here.
    return {message.contains(QStringLiteral("truncated")) ? Kind::truncated : Kind::format, message};
  } catch (const FormatError& error) {
    return {Kind::format, error.message()};
  } catch (const tk::JsonError& error) {
    return {Kind::fieldType, QString::fromUtf8(error.what())};
  } catch (const std::out_of_range& error) {
    return {Kind::missingElement, QString::fromUtf8(error.what())};
  } catch (const std::bad_alloc& error) {
    return {Kind::memory, QString::fromUtf8(error.what())};
  }
}
