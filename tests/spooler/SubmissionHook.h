#pragma once

#include <functional>
#include <string>

namespace galbures::test {

// Runs `action` once, as the next job's request of this process is sent
// (inside cupsSendRequest), just before the job reaches the spooler: the moment after the printer
// layer has checked the queue, which no spooler tool can hit on purpose.
// The call then goes on to libcups as usual.
void BeforeNextSubmission(std::function<void(const std::string &queue)> action);

// Runs `action` once, as the next job's document of this process is about
// to go out (inside cupsSendRequest, for the request that carries it): the
// job exists at the spooler, its page does not yet.
void BeforeNextDocument(std::function<void(const std::string &queue)> action);

// Copies the file of the next job submitted by this process (the job's
// PDF as the program hands it over) to `copyPath`.
void CopyNextSubmittedFile(const std::string &copyPath);

} // namespace galbures::test
